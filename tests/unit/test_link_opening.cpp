// The `shell` plug-in below the window: set-up from the `open` setting, the
// path check, argument decoding, the program table, and the replies.
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link_opening/link_opening_plugin.h"
#include "link_opening/path_validator.h"
#include "link_opening/programs.h"
#include "link_opening/unicode_regex.h"
#include "support/edition_cases.h"

namespace {

using wshell::Json;

// Records what the plug-in asks the system to do; fails when told to.
struct OpenRequest {
  std::optional<std::string> program;  // none: the default handler
  std::string path;
  // Lets a test compare the whole log at once, so a missing, extra or reordered request fails as
  // well as a wrong one.
  bool operator==(const OpenRequest&) const = default;
};

// The plug-in takes ownership of its opener, so the requests go to a log that belongs to the test
// and can still be read there. That log must outlive the plug-in.
class RecordingOpener final : public wshell::SystemOpener {
 public:
  explicit RecordingOpener(std::vector<OpenRequest>& log, std::optional<std::string> failure)
      : m_log(log), m_failure(std::move(failure)) {}
  wshell::Result<void> openWithDefault(const std::string& path) override { return record({std::nullopt, path}); }
  wshell::Result<void> openWith(const std::string& program, const std::string& path) override {
    return record({program, path});
  }

 private:
  wshell::Result<void> record(OpenRequest request) {
    // Logged before the failure is returned, so an attempt that fails is recorded too.
    m_log.push_back(std::move(request));
    if (m_failure) return wshell::fail(*m_failure);
    return {};
  }
  std::vector<OpenRequest>& m_log;
  std::optional<std::string> m_failure;
};

// Plug-ins made in one test share the `opened` log, so a test that uses several sees their
// requests in a single sequence.
class LinkOpening : public ::testing::Test {
 protected:
  // A plug-in set up with `settings` (its `pluginSettings` entry, or none).
  std::unique_ptr<wshell::Plugin> plugin(const Json* settings = nullptr,
                                         std::optional<std::string> failure = std::nullopt) {
    // A null `settings` stands for no entry, and a `failure` makes each request to the system fail
    // with that text. A failed set-up is reported but the plug-in is still returned, so tests of
    // failing settings build their own instead.
    auto made = qerp::makeLinkOpeningPlugin(std::make_unique<RecordingOpener>(opened, std::move(failure)));
    auto ready = made->initialize(settings);
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().message);
    return made;
  }

  // The reply to `open`: "null" on success, else the failure text.
  static std::string open(wshell::Plugin& plugin, Json args) {
    std::optional<wshell::Reply> reply = plugin.invoke("open", std::move(args), wshell::Caller{"main", "main"});
    // No reply means the plug-in does not know the command, which differs from a reply that
    // carries an error.
    if (!reply) return "(no such command)";
    return *reply ? reply->value().dump() : reply->error().message;
  }

  std::vector<OpenRequest> opened;
};

const std::string kRefusedByDefault =
    "Scoped command argument at position 0 was found, but failed regex validation "
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(LinkOpeningPattern, DefaultPatternAcceptsWebMailAndPhoneLinksOnly) {
  const auto validator = qerp::PathValidator::fromSetting(nullptr);
  ASSERT_TRUE(validator);
  // Pins the length of the pattern, so an accidental edit shows up even if the cases still pass.
  EXPECT_EQ(validator->patternText().size(), 42U);
  for (const auto& [path, accepted] : qerp::cases::kDefaultPattern) {
    EXPECT_EQ(validator->accepts(path), accepted) << path;
  }
}

// Both editions' engines answer every case of the shared tables alike; the
// Windows edition runs the same tables under Wine (tests/windows/).
template <class Engine>
void expectTheTablesAnswers(const char* engine) {
  const struct {
    std::string_view pattern;
    std::span<const qerp::cases::PathCase> cases;
  } tables[] = {
      {qerp::kDefaultOpenPattern, qerp::cases::kDefaultPattern},
      {qerp::kDefaultOpenPattern, qerp::cases::kDefaultPatternEdges},
      {qerp::cases::kCustomPattern, qerp::cases::kCustomPatternCases},
      {qerp::kMatchNothingPattern, qerp::cases::kMatchNothingCases},
  };
  // The assertion inside leaves just this function, so a pattern that one engine cannot compile
  // does not keep the other engine from being tried.
  for (const auto& table : tables) {
    const auto regex = Engine::compile(std::string(table.pattern));
    ASSERT_TRUE(regex) << engine << ": " << regex.error().message;
    for (const auto& [path, accepted] : table.cases) {
      EXPECT_EQ(regex->find(path), accepted) << engine << " " << table.pattern << " on " << path;
    }
  }
}

TEST(LinkOpeningEngines, BothEditionsEnginesGiveTheTablesAnswers) {
  expectTheTablesAnswers<qerp::IcuRegex>("ICU");
  expectTheTablesAnswers<qerp::BoostUnicodeRegex>("Boost.Regex");
}

// An unknown name is compared as empty text, so the shared table marks such names with an empty
// expectation.
TEST(LinkOpeningPrograms, NamesAreComparedInFullUnicodeLowerCase) {
  for (const auto& [name, expected] : qerp::cases::kProgramNames) {
    const auto program = qerp::findProgram(name);
    EXPECT_EQ(program ? qerp::programName(*program) : std::string_view(), expected) << name;
  }
}

// The cases are an unclosed group, a `[[:punct:]]` class and a repeat whose minimum exceeds its
// maximum. Only the start of the message is compared, because the rest is the engine's own
// wording.
TEST(LinkOpeningEngines, TheWindowsEngineRefusesWhatItCannotCompile) {
  for (const char* pattern : {"^https://(ab$", "[[:punct:]]", "a{2,1}"}) {
    const auto regex = qerp::BoostUnicodeRegex::compile(pattern);
    ASSERT_FALSE(regex) << pattern;
    EXPECT_TRUE(regex.error().message.starts_with(std::string("invalid regex ") + pattern + ": "))
        << regex.error().message;
  }
}

// The Windows engine's classes were generated from ICU (scripts/make-unicode-classes.sh)
// of one Unicode version, and are compared with an ICU of that version (Debian
// 12's, Unicode 15.0); an ICU of another (Debian 13's, Unicode 16.0, which
// also gave old code points new properties) cannot tell whether they are
// right, so there the case is skipped with the versions named. A difference
// says to generate them again.
namespace generated {
// Both ends are inclusive. The type must be declared before the include and inside the same
// namespace, since the generated tables are arrays of it.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
#include "link_opening/unicode_classes.inc"
}  // namespace generated

TEST(LinkOpeningEngines, UnicodeClassesAgreeWithIcu) {
  UVersionInfo unicode;
  u_getUnicodeVersion(unicode);
  if (unicode[0] != generated::kUnicodeVersion[0] || unicode[1] != generated::kUnicodeVersion[1]) {
    // Skipping also returns from the test. The version parts are bytes, so without `int{}` the
    // stream would print them as characters.
    GTEST_SKIP() << "the classes are of Unicode " << generated::kUnicodeVersion[0] << "."
                 << generated::kUnicodeVersion[1] << ", this ICU's of " << int{unicode[0]} << "." << int{unicode[1]};
  }
  const struct {
    const char* pattern;
    std::span<const generated::CodePointRange> ranges;
    // True when the table lists what the pattern does not match: `.` matches everything except
    // line ends, and those are the shorter list.
    bool inverted;
  } classes[] = {
      {"\\w", generated::kWordRanges, false},          {"\\d", generated::kDigitRanges, false},
      {"\\s", generated::kSpaceRanges, false},         {"[[:alpha:]]", generated::kAlphaRanges, false},
      {"[[:lower:]]", generated::kLowerRanges, false}, {"[[:upper:]]", generated::kUpperRanges, false},
      {".", generated::kLineEndRanges, true},
  };
  for (const auto& c : classes) {
    // Starts afresh for each class, because ICU functions do nothing when they are handed a status
    // that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(c.pattern), 0, where, status));
    ASSERT_TRUE(U_SUCCESS(status)) << c.pattern;
    // The matcher uses the compiled pattern, so it is declared after it and destroyed first.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(icu::UnicodeString(), status));
    // Moves forward only, so the code points and the ranges are walked together in one pass. This
    // relies on the ranges being sorted and not overlapping.
    auto range = c.ranges.begin();
    std::size_t differences = 0;
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
      while (range != c.ranges.end() && range->last < static_cast<char32_t>(cp)) ++range;
      // The loop above has dropped ranges that end before `cp`, so checking the start is enough.
      // With a range 30 to 39, 2F is below the start and not listed, 30 is listed, and at 3A the
      // range is passed over.
      const bool listed = range != c.ranges.end() && range->first <= static_cast<char32_t>(cp);
      const icu::UnicodeString one(cp);
      // The matcher refers to the text instead of copying it, so `one` has to stay alive until the
      // match is done.
      matcher->reset(one);
      // Comparing with `inverted` flips the engine's answer for `.`. The order of the conditions
      // matters: each difference is counted, but only the first three are printed.
      if ((matcher->matches(status) != c.inverted) != listed && ++differences <= 3) {
        ADD_FAILURE() << c.pattern << " differs at U+" << std::hex << cp
                      << ": run scripts/make-unicode-classes.sh";
      }
    }
    EXPECT_EQ(differences, 0U) << c.pattern;
  }
}

TEST_F(LinkOpening, OpensAcceptedPathsExactlyAsReceived) {
  auto shell = plugin();
  // Spaces, quotes, an ampersand and Chinese text are here to show that nothing is escaped,
  // encoded or trimmed on the way to the opener.
  const std::string path = "https://例子.测试/订单 1?备注=\"急\"&x='y'";
  EXPECT_EQ(open(*shell, {{"path", path}}), "null");
  EXPECT_EQ(open(*shell, {{"path", "tel:10086"}, {"with", nullptr}}), "null");
  EXPECT_EQ(opened, (std::vector<OpenRequest>{{std::nullopt, path}, {std::nullopt, "tel:10086"}}));
}

TEST_F(LinkOpening, RefusesBadArgumentsWithTheirTexts) {
  auto shell = plugin();
  const std::string prefix = "invalid args `path` for command `open`: ";
  const std::string withPrefix = "invalid args `with` for command `open`: ";
  const struct {
    Json args;
    std::string reply;
  } cases[] = {
      {Json::object(), prefix + "command open missing required key path"},
      {{{"with", "firefox"}}, prefix + "command open missing required key path"},
      {Json::array({"https://ab"}), prefix + "command open missing required key path"},
      {{{"path", 5}}, prefix + "invalid type: integer `5`, expected a string"},
      {{{"path", 1.5}}, prefix + "invalid type: floating point `1.5`, expected a string"},
      {{{"path", true}}, prefix + "invalid type: boolean `true`, expected a string"},
      {{{"path", nullptr}}, prefix + "invalid type: null, expected a string"},
      {{{"path", Json::array({"https://ab"})}}, prefix + "invalid type: sequence, expected a string"},
      {{{"path", {{"href", "https://ab"}}}}, prefix + "invalid type: map, expected a string"},
      {{{"path", 5}, {"with", 5}}, prefix + "invalid type: integer `5`, expected a string"},  // `path` first
      {{{"path", "https://ab"}, {"with", 5}}, withPrefix + "invalid type: integer `5`, expected a string"},
      {{{"path", "https://ab"}, {"with", false}}, withPrefix + "invalid type: boolean `false`, expected a string"},
      {{{"path", "https://ab"}, {"with", "Google-Chrome"}}, withPrefix + "unknown program Google-Chrome"},
      {{{"path", "https://a"}, {"with", "firefox"}}, kRefusedByDefault},
      {{{"path", ""}}, kRefusedByDefault},
  };
  for (const auto& [args, reply] : cases) {
    EXPECT_EQ(open(*shell, args), reply) << args.dump();
  }
  EXPECT_TRUE(opened.empty());
}

// The text is lower-cased and must then equal a table entry exactly, with no trimming or joining
// of spaces. `chrome` and `google chrome` lead to the program `google-chrome`, yet that program
// name is itself not an accepted entry.
TEST_F(LinkOpening, NamedProgramsAreLookedUpInLowerCase) {
  auto shell = plugin();
  const struct {
    const char* with;
    const char* program;  // nullptr: refused as unknown
  } cases[] = {
      {"open", "open"},
      {"START", "start"},
      {"xdg-open", "xdg-open"},
      {"Gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"\u212Ade-open", "kde-open"},  // KELVIN SIGN lower-cases to k
      {"WSLView", "wslview"},
      {"firefox", "firefox"},
      {"FireFox", "firefox"},
      {"FIREFOX", "firefox"},
      {"chrome", "google-chrome"},
      {"Chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"Google Chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"Safari", "safari"},
      {"google-chrome", nullptr},
      {"googlechrome", nullptr},
      {"google  chrome", nullptr},
      {" firefox", nullptr},
      {"firefox ", nullptr},
      {"", nullptr},
      {"/usr/bin/firefox", nullptr},
      {"sh", nullptr},
  };
  for (const auto& [with, program] : cases) {
    // Emptied for each case, so the comparison below sees that case's request alone.
    opened.clear();
    const std::string reply = open(*shell, {{"path", "https://ab"}, {"with", with}});
    if (program == nullptr) {
      // The refusal repeats the name as it was sent, not in lower case.
      EXPECT_EQ(reply, std::string("invalid args `with` for command `open`: unknown program ") + with);
      EXPECT_TRUE(opened.empty()) << with;
    } else {
      EXPECT_EQ(reply, "null") << with;
      // The opener gets the program name from the table, not the text of the request: `FireFox`
      // arrives as `firefox`.
      EXPECT_EQ(opened, (std::vector<OpenRequest>{{program, "https://ab"}})) << with;
    }
  }
}

TEST_F(LinkOpening, SystemFailuresAreReplied) {
  // Set up with the default pattern, so an accepted path reaches the opener and fails there.
  auto shell = plugin(nullptr, "No such file or directory (os error 2)");
  EXPECT_EQ(open(*shell, {{"path", "https://ab"}, {"with", "safari"}}),
            "Scoped shell IO error: No such file or directory (os error 2)");
  // The next call is handled like any other.
  EXPECT_EQ(open(*shell, {{"path", "https://a"}}), kRefusedByDefault);
}

// A missing entry, an empty one, null and true all select the default pattern; false selects one
// that matches nothing; a string becomes the pattern itself, wrapped in `^` and `$`.
TEST_F(LinkOpening, SetUpFollowsTheOpenSetting) {
  const Json empty = Json::object();
  const Json null = {{"open", nullptr}};
  const Json yes = {{"open", true}};
  const Json no = {{"open", false}};
  const Json custom = {{"open", R"(https://erp\.example\.com/.*)"}};
  // Ties this setting to the pattern in the shared tables, so the two cannot drift apart
  // unnoticed.
  ASSERT_EQ("^" + custom["open"].get<std::string>() + "$", qerp::cases::kCustomPattern);
  const std::string refusedWith = "Scoped command argument at position 0 was found, but failed regex validation ";

  // The cast gives the elements one common type; a bare nullptr beside pointers would leave the
  // list's type undeducible.
  for (const Json* defaults : {static_cast<const Json*>(nullptr), &empty, &null, &yes}) {
    auto shell = plugin(defaults);
    EXPECT_EQ(open(*shell, {{"path", "mailto:ab"}}), "null");
    EXPECT_EQ(open(*shell, {{"path", "file:///"}}), kRefusedByDefault);
  }

  auto off = plugin(&no);
  // The class asks for a character that is neither a space nor a non-space. No such character
  // exists, so every path is refused, the empty one included.
  EXPECT_EQ(open(*off, {{"path", "https://ab"}}), refusedWith + R"([^\s\S])");
  EXPECT_EQ(open(*off, {{"path", ""}}), refusedWith + R"([^\s\S])");

  // A text must match the whole path.
  auto own = plugin(&custom);
  EXPECT_EQ(open(*own, {{"path", "https://erp.example.com/a b"}}), "null");
  // The first has a dot where the pattern wants a slash after the host, the second has a character
  // before the start, and the third is a link the default pattern would accept but a custom one
  // does not.
  for (const char* refused : {"https://erp.example.com.evil.test/", "xhttps://erp.example.com/", "mailto:ab"}) {
    EXPECT_EQ(open(*own, {{"path", refused}}), refusedWith + R"(^https://erp\.example\.com/.*$)") << refused;
  }

  // Drops the four `mailto:ab` requests from the loop above and keeps the last entry. Had one of
  // the refused paths been opened, it would now be that last entry. The range needs a log that is
  // not empty.
  opened.erase(opened.begin(), opened.end() - 1);
  EXPECT_EQ(opened, (std::vector<OpenRequest>{{std::nullopt, "https://erp.example.com/a b"}}));
}

TEST_F(LinkOpening, SetUpFailsOnSettingsItCannotUse) {
  const struct {
    Json settings;
    std::string error;
  } cases[] = {
      {{{"open", 5}},
       "invalid `open` setting of plug-in `shell`: invalid type: integer `5`, expected a boolean or a regular "
       "expression string"},
      {{{"open", Json::array({"x"})}},
       "invalid `open` setting of plug-in `shell`: invalid type: sequence, expected a boolean or a regular "
       "expression string"},
      {{{"open", Json::object()}},
       "invalid `open` setting of plug-in `shell`: invalid type: map, expected a boolean or a regular "
       "expression string"},
      {"open", R"(invalid settings of plug-in `shell`: invalid type: string "open", expected a map)"},
      {{{"open", "https://(ab"}}, "invalid regex ^https://(ab$: U_REGEX_MISMATCHED_PAREN at line 1, offset 13"},
  };
  for (const auto& [settings, error] : cases) {
    auto shell = qerp::makeLinkOpeningPlugin(std::make_unique<RecordingOpener>(opened, std::nullopt));
    auto ready = shell->initialize(&settings);
    ASSERT_FALSE(ready) << settings.dump();
    EXPECT_EQ(ready.error().message, error);
  }
}

// These four names get an explicit refusal, while `Open` and `open_url` get no reply at all, since
// command names are matched exactly and case counts.
TEST_F(LinkOpening, OtherCommandsAreRefusedAndRunNothing) {
  auto shell = plugin();
  for (const char* command : {"execute", "spawn", "stdin_write", "kill"}) {
    // Carries fields that process commands could ask for, so the refusal does not come from a
    // missing argument.
    const Json args = {{"program", "sh"}, {"args", Json::array({"-c", "true"})}, {"pid", 1}, {"buffer", "x"}};
    std::optional<wshell::Reply> reply = shell->invoke(command, Json(args), wshell::Caller{"main", "main"});
    ASSERT_TRUE(reply.has_value()) << command;
    ASSERT_FALSE(*reply) << command;
    EXPECT_EQ(reply->error().message,
              std::string("Command ") + command + " is not available: this application runs no processes for pages");
  }
  EXPECT_FALSE(shell->invoke("Open", {{"path", "https://ab"}}, wshell::Caller{"main", "main"}).has_value());
  EXPECT_FALSE(shell->invoke("open_url", {{"path", "https://ab"}}, wshell::Caller{"main", "main"}).has_value());
  EXPECT_TRUE(opened.empty());
}

// `open` is assigned to the background thread, so waiting for the system does not hold up the
// window; `execute`, which is merely refused, stays on the main one.
TEST_F(LinkOpening, OpensOffTheWindowThread) {
  auto shell = plugin();
  EXPECT_EQ(shell->name(), "shell");
  EXPECT_EQ(shell->threadFor("open"), wshell::CommandThread::Background);
  EXPECT_EQ(shell->threadFor("execute"), wshell::CommandThread::Main);
}

}  // namespace
