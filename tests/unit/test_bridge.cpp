// The bridge's decisions on calls, with the program's own access-control data
// and frontend location: who gets through, and what everyone else is told.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "access/access_control.h"
#include "config/application_context.h"
#include "shell/core/bridge.h"

namespace wshell {
namespace {

// A family that runs nothing; it only has to be found.
class FakeFamily : public CommandFamily {
 public:
  explicit FakeFamily(std::string name) : m_name(std::move(name)) {}
  std::string_view name() const override { return m_name; }
  // `open` differs from all other commands, so a test can tell that the thread in a decision was
  // asked of the family for that command.
  CommandThread threadFor(std::string_view command) const override {
    return command == "open" ? CommandThread::Background : CommandThread::Main;
  }
  std::optional<Reply> invoke(std::string_view, Json&&, const Caller&) override { return Reply{Json{}}; }

 private:
  std::string m_name;
};

// Has 64 lower-case hex digits, the form generateInvokeKey produces, so that keys one character
// shorter or longer can be derived from it.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The parentheses keep this marker, like `(ok)` and `(dropped)` below, from being mistaken for the
// text of a reply.
constexpr const char* kDispatched = "(dispatched)";

// GoogleTest builds a new fixture for each test, so clock, error stream and last dispatch start
// afresh every time. The access table and the frontend URL come from the application's own
// context, which means that a change to the real grants can change the results here.
class BridgeDecisions : public ::testing::Test {
 protected:
  // The bridge gets the clock as a function that reads m_now, so moving m_now forward in a test
  // moves the bridge's time as well.
  BridgeDecisions()
      : m_context(qerp::buildApplicationContext({})),
        m_bridge(m_context.accessControl, m_context.config.frontendUrl, {"asset"}, kKey, {&m_shell, &m_window},
                 m_errors, [this] { return m_now; }) {}

  // The start page's origin as the engine reports it, and variations of it.
  std::string startOrigin() const { return origin("https", port()); }
  // The host is the real start page's, and a port is written only when one is given. This lets a
  // row differ from the start page in scheme or port alone.
  std::string origin(const std::string& scheme, std::optional<std::uint16_t> withPort) const {
    const Url& start = *m_context.config.frontendUrl;
    return scheme + "://" + start.host() + (withPort ? ":" + std::to_string(*withPort) : "");
  }
  std::optional<std::uint16_t> port() const { return m_context.config.frontendUrl->port(); }
  // Without an explicit port the https default 443 stands in and gives 444, which still differs
  // from the start page. The cast brings the int sum back to 16 bits.
  std::uint16_t otherPort() const { return static_cast<std::uint16_t>(port().value_or(443) + 1); }

  // The dispatched command, or the reply text, of one call.
  std::string outcome(const IncomingCall& call) {
    // Turns the variant into one text to compare: an answer gives its error message or `(ok)`, a
    // dispatch gives the marker, and what remains is a drop.
    const Decision decision = m_bridge.decide(call);
    if (const auto* answer = std::get_if<decision::Answer>(&decision)) {
      return answer->reply.ok() ? "(ok)" : answer->reply.error().message;
    }
    if (const auto* dispatch = std::get_if<decision::Dispatch>(&decision)) {
      // Keeps the dispatch for closer checks. A later call that is answered or dropped leaves the
      // old one here, so tests assert the outcome before they read it.
      last = *dispatch;
      return kDispatched;
    }
    return "(dropped)";
  }
  // The window label is used for the web view too, unless a test changes it afterwards. The key is
  // the right one, so a test of wrong keys has to overwrite it.
  IncomingCall call(std::string command, std::optional<std::string> from, std::string window = "main") const {
    return IncomingCall{std::move(command), Json::object(), kKey, std::move(from), window, window};
  }

  ApplicationContext m_context;
  FakeFamily m_shell{"shell"};
  FakeFamily m_window{"window"};
  std::ostringstream m_errors;
  // The clock that paces the dropped-call reports: moved by hand.
  std::chrono::steady_clock::time_point m_now{};
  // Members are built in the order they are declared and destroyed in reverse. The bridge is given
  // the families, the stream and the clock, so it has to stay below them.
  Bridge m_bridge;
  std::optional<decision::Dispatch> last;
};

TEST_F(BridgeDecisions, AllowsOnlyTheMainWindowsLocalPagesAndExactNames) {
  const std::string start = startOrigin();
  // A wrong origin and a wrong window label get the same text, so the reply does not tell which of
  // them was the reason.
  const std::string refused = "Command plugin:shell|open not allowed by ACL";
  const struct {
    std::string command;
    std::optional<std::string> origin;
    std::string window;
    std::string expected;
  } cases[] = {
      // origins
      {"plugin:shell|open", start, "main", kDispatched},
      {"plugin:shell|open", start + "/", "main", kDispatched},
      {"plugin:shell|open", origin("https", otherPort()), "main", refused},
      {"plugin:shell|open", origin("http", port()), "main", refused},
      {"plugin:shell|open", "https://other.example.com", "main", refused},
      {"plugin:shell|open", "http://asset.localhost", "main", kDispatched},
      {"plugin:shell|open", "http://asset.attacker.example", "main", refused},
      {"plugin:shell|open", "http://wshell.localhost", "main", kDispatched},
      {"plugin:shell|open", "null", "main", refused},
      // the shell's own error page, under its own scheme
      {"plugin:shell|open", "wshell-error://page", "main", refused},
      {"plugin:shell|open", "wshell-error://page/", "main", refused},
      {"plugin:shell|open", std::nullopt, "main", refused},
      // window labels
      {"plugin:shell|open", start, "Main", refused},
      {"plugin:shell|open", start, "main2", refused},
      {"plugin:shell|open", start, "", refused},
      // names
      {"plugin:Shell|open", start, "main", "Command plugin:Shell|open not allowed by ACL"},
      {"plugin:shell|open ", start, "main", "Command plugin:shell|open  not allowed by ACL"},
      {"plugin:shell|open|x", start, "main", "Command plugin:shell|open|x not allowed by ACL"},
      {"plugin:shell", start, "main", "Command plugin:shell not allowed by ACL"},
      {"shell|open", start, "main", "Command shell|open not found"},
      {"shell|open", "https://other.example.com", "Main", "Command shell|open not found"},
      // commands outside the grant, from every page
      {"plugin:shell|execute", start, "main", "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:window|close", start, "main", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_title", start, "main", "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:webview|print", "https://other.example.com", "main", "Command plugin:webview|print not allowed by ACL"},
      // granted, but no family of that name is registered
      {"plugin:image|new", start, "main", "Command new not found"},
      {"plugin:window|inner_size", start, "main", kDispatched},
  };
  // A name is echoed as sent, so `plugin:shell|open ` with its trailing space gives two spaces in
  // the reply. `shell|open` has no `plugin:` prefix and counts as one of the application's own
  // commands, which the table does not check here: it is not found, whatever the page or window.
  // `plugin:image|new` passes the table and fails at the search for its family, so its reply names
  // `new` alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.origin.value_or("(no origin)") + " in `" + c.window + "`");
    EXPECT_EQ(outcome(call(c.command, c.origin, c.window)), c.expected);
  }
}

TEST_F(BridgeDecisions, DispatchesToTheNamedFamilyWithTheCaller) {
  IncomingCall open = call("plugin:shell|open", startOrigin());
  open.webviewLabel = "any-view";  // plays no part in the decision
  // This must end the test on a mismatch, because `last` is empty until a call has been
  // dispatched.
  ASSERT_EQ(outcome(open), kDispatched);
  // Comparing addresses shows that the decision points at the registered object itself.
  EXPECT_EQ(last->family, &m_shell);
  // The command arrives without `plugin:shell|`, as the family already stands for that part.
  EXPECT_EQ(last->command, "open");
  EXPECT_EQ(last->thread, CommandThread::Background);
  EXPECT_EQ(last->caller.windowLabel, "main");
  EXPECT_EQ(last->caller.webviewLabel, "any-view");
  // The grants that let the call through go with it, as the table holds them.
  const auto grants = m_context.accessControl->table.find_grants("plugin:shell|open", "main", "any-view", LocalOrigin{});
  ASSERT_TRUE(grants && !grants->empty());
  // The sizes are asserted before the loops, which index both lists with the same counter.
  ASSERT_EQ(last->caller.grants.size(), grants->size());
  for (std::size_t i = 0; i < grants->size(); ++i) {
    EXPECT_EQ(last->caller.grants[i].scopeId, (*grants)[i].scopeId);
    ASSERT_EQ(last->caller.grants[i].windows.size(), (*grants)[i].windows.size());
    for (std::size_t w = 0; w < grants->at(i).windows.size(); ++w)
      EXPECT_EQ(last->caller.grants[i].windows[w].text(), (*grants)[i].windows[w].text());
  }

  // The second call replaces `last`. `title` is not `open`, so the fake family puts it on the main
  // thread.
  ASSERT_EQ(outcome(call("plugin:window|title", startOrigin())), kDispatched);
  EXPECT_EQ(last->family, &m_window);
  EXPECT_EQ(last->thread, CommandThread::Main);
}

// The exemption lifts the table check but not the search for a family. That is why `not found` is
// the proof here: a refusal by the table would read `not allowed by ACL`.
TEST_F(BridgeDecisions, TheChannelFetchCommandPassesWhateverTheTableSays) {
  // Nothing registers the channel family yet, so it is not found, even from a remote page.
  EXPECT_EQ(outcome(call("plugin:__wshell_channel|fetch", "https://other.example.com", "side")),
            "Command fetch not found");
  // Only the exact name is exempt.
  EXPECT_EQ(outcome(call("plugin:__wshell_channel|fetch|x", startOrigin())),
            "Command plugin:__wshell_channel|fetch|x not allowed by ACL");

  FakeFamily channel{"__wshell_channel"};
  Bridge bridge(m_context.accessControl, m_context.config.frontendUrl, {}, kKey, {&channel}, m_errors);
  // This call has no origin and comes from the window `side`, yet it is dispatched once the family
  // is registered.
  const Decision decision = bridge.decide(call("plugin:__wshell_channel|fetch", std::nullopt, "side"));
  ASSERT_TRUE(std::holds_alternative<decision::Dispatch>(decision));
  EXPECT_EQ(std::get<decision::Dispatch>(decision).family, &channel);
}

TEST_F(BridgeDecisions, DropsACallWithAWrongKeyAndReportsItOnOneLineWithoutTheKey) {
  const std::string key = kKey;
  // The wrong keys are an empty one, one a character short, one a character long, one of the right
  // length, and the right key followed by a line break. The long ones contain the whole real key,
  // so echoing what was sent would show in the search below.
  for (const std::string& wrong : {std::string(), key.substr(0, 63), key + "0", std::string(64, '0'), key + "\n"}) {
    SCOPED_TRACE(wrong);
    m_errors.str("");
    // Reports are paced, so the clock moves on a full interval each time. Otherwise the second
    // drop would just be counted and its report would be empty.
    m_now += DropReport::kInterval;
    IncomingCall sent = call("plugin:shell|open", startOrigin());
    sent.invokeKey = wrong;
    EXPECT_TRUE(std::holds_alternative<decision::Drop>(m_bridge.decide(sent)));
    const std::string report = m_errors.str();
    EXPECT_FALSE(report.empty());
    // The first line break has to be the last character, which also proves that there is exactly
    // one.
    EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    EXPECT_EQ(report.find(key), std::string::npos) << report;
  }
  // The key sent in a command name is not echoed either.
  m_errors.str("");
  m_now += DropReport::kInterval;
  IncomingCall sent = call("plugin:shell|" + key, startOrigin());
  sent.invokeKey = "wrong";
  EXPECT_TRUE(std::holds_alternative<decision::Drop>(m_bridge.decide(sent)));
  EXPECT_EQ(m_errors.str().find(key), std::string::npos);
}

TEST_F(BridgeDecisions, ReportsDroppedCallsAtMostOnceASecondWithACountOfTheRest) {
  IncomingCall sent = call("plugin:shell|open", startOrigin());
  sent.invokeKey = "wrong";
  const std::string line = "wshell: dropped a command call with an invalid invoke key from window `main`";
  // The clock stands still here: the first drop is reported and the other 999 are counted.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(std::holds_alternative<decision::Drop>(m_bridge.decide(sent)));
  m_now += DropReport::kInterval - std::chrono::milliseconds(1);
  // One millisecond before the interval ends this drop is still held back and brings the count to
  // 1000.
  EXPECT_TRUE(std::holds_alternative<decision::Drop>(m_bridge.decide(sent)));
  EXPECT_EQ(m_errors.str(), line + "\n");
  // The interval is now exactly over, and that is enough for the next report. It carries the 999
  // and the 1 held back, and does not count the drop that triggers it.
  m_now += std::chrono::milliseconds(1);
  EXPECT_TRUE(std::holds_alternative<decision::Drop>(m_bridge.decide(sent)));
  EXPECT_EQ(m_errors.str(), line + "\n" + line + " (and 1000 more since the last report)\n");
}

TEST_F(BridgeDecisions, AMessageThatCouldNotBeReadWholeIsAnArgumentErrorOnceTheCallIsAllowed) {
  IncomingCall deep = call("plugin:window|inner_size", startOrigin());
  deep.fault = CallMessage::Fault{"label", "nested more than 128 levels deep"};
  // The reply has the form of any other argument error and names the command without its family.
  EXPECT_EQ(outcome(deep), "invalid args `label` for command `inner_size`: nested more than 128 levels deep");
  // Only the holder of the key hears why, and only for a call it may make.
  deep.origin = "https://other.example.com";
  // The fault stays in the call while the origin and then the key are made wrong. The replies so
  // show the order of the checks: key first, then table, then fault.
  EXPECT_EQ(outcome(deep), "Command plugin:window|inner_size not allowed by ACL");
  deep.invokeKey = "wrong";
  EXPECT_EQ(outcome(deep), "(dropped)");
}

TEST_F(BridgeDecisions, TellsTheCommandWhetherAFrameCalled) {
  IncomingCall fromFrame = call("plugin:window|title", startOrigin());
  // Helper calls leave this field at its default, which the last line of this test expects to be
  // true.
  fromFrame.topFrame = false;
  ASSERT_EQ(outcome(fromFrame), kDispatched);
  EXPECT_FALSE(last->caller.topFrame);
  ASSERT_EQ(outcome(call("plugin:window|title", startOrigin())), kDispatched);
  EXPECT_TRUE(last->caller.topFrame);
}

TEST_F(BridgeDecisions, ChecksTheApplicationsOwnCommandsWhenTheTableSaysSo) {
  // Works on an access table of its own, so switching the flag does not touch the one the
  // fixture's bridge uses.
  auto access = std::make_shared<AccessControl>(qerp::access::buildAccessControl());
  access->table.checksAppCommands = true;
  Bridge bridge(access, m_context.config.frontendUrl, {}, kKey, {}, m_errors);
  const Decision decision = bridge.decide(call("my_command", startOrigin()));
  ASSERT_TRUE(std::holds_alternative<decision::Answer>(decision));
  // The bridge has no families, so without the flag the answer would be `not found`. The refusal
  // shows that the table was asked first.
  EXPECT_EQ(std::get<decision::Answer>(decision).reply.error().message, "Command my_command not allowed by ACL");
}

TEST(InvokeKey, IsFreshHexFromTheSystemsRandomSource) {
  const std::string a = generateInvokeKey();
  const std::string b = generateInvokeKey();
  // At four bits a digit, 64 hex digits hold 256 bits.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(ConstantTimeEquals, ComparesWholeTexts) {
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  // A text and its own beginning are compared in both orders, so a comparison that stops at the
  // end of either one would fail.
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
  EXPECT_FALSE(constantTimeEquals("ab", "abc"));
  EXPECT_FALSE(constantTimeEquals("", "a"));
  // The explicit length 3 keeps the zero byte and the `b` in the text. A comparison that ended at
  // the zero byte would call the two equal.
  EXPECT_FALSE(constantTimeEquals(std::string_view("a\0b", 3), "a"));
}

}  // namespace
}  // namespace wshell
