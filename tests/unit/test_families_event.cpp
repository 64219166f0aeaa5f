// Events between pages and from the shell: who an emitted event reaches,
// how window events look to a page, and the close veto.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/families/app_family.h"
#include "shell/core/families/event_family.h"
#include "shell/core/families/event_registry.h"

namespace {

using wshell::Caller;
using wshell::Json;
using wshell::ListenerRef;

// Drives EventFamily and AppFamily by command name and JSON arguments, as a page would, and checks
// who gets called back. Listen commands put registrations into an EventRegistry; emits and
// forwarded window events find their listeners there and go out through the sink, where
// RecordingSink keeps them for comparison. Application listeners live in the same registry but are
// read through reachApp. A listener has to be registered before the emit that should reach it, and
// the sink is cleared wherever a test compares a later emit on its own.
struct Received {
  std::uint64_t page;
  std::string event;
  Json payload;
  std::vector<ListenerRef> listeners;
  bool operator==(const Received&) const = default;
};

// One delivery covers one page with all its listeners, and deliveries are kept in call order.
// Comparing the whole vector therefore also checks the grouping, the order of the pages and that
// nobody else was reached.
class RecordingSink final : public wshell::EventSink {
 public:
  void deliver(wshell::PageId page, const wshell::EmittedEvent& event,
               std::span<const ListenerRef> listeners) override {
    // A span only views its elements, so they are copied here: the record is compared long after
    // deliver has returned.
    received.push_back(Received{page, event.name, event.payload, {listeners.begin(), listeners.end()}});
  }
  std::vector<Received> received;
};

// GoogleTest builds a new fixture for each test, so registrations and listener ids start afresh.
// The accepted `listen` in RefusesBadNamesAndArguments, which expects the id 1, depends on that.
class EventFamilyTest : public ::testing::Test {
 protected:
  // Pages 1 and 2 in the main window, page 3 in a window of its own.
  const Caller mainPage{"main", "main", 1};
  const Caller mainFrame{"main", "main-frame", 2};
  const Caller otherPage{"other", "other", 3};

  // Folds the three possible outcomes into one Json value, so that a table of cases can compare
  // them all with ==. An empty reply means the family does not know the command, as "broadcast"
  // shows; a refusal becomes a string that starts with "error: ".
  Json call(std::string_view command, Json args, const Caller& caller) {
    auto reply = family.invoke(command, std::move(args), caller);
    if (!reply) return "(not found)";
    return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
  }
  // Pairs the id that the registry hands out with the handler number that the page chose. If the
  // listen is refused, the reply is a string and get throws, which fails the test at once.
  ListenerRef listen(const Caller& caller, const std::string& event, std::uint64_t handler) {
    return {call("listen", {{"event", event}, {"handler", handler}}, caller).get<std::uint64_t>(), handler};
  }

  RecordingSink sink;
  wshell::EventRegistry registry;
  // Built from the registry and the sink, so it has to stay declared after them: members are
  // constructed in order of declaration.
  wshell::EventFamily family{registry, sink};
};

TEST_F(EventFamilyTest, EmitReachesEveryListenerOfTheName) {
  const ListenerRef a = listen(mainPage, "stock:changed", 10);
  const ListenerRef b = listen(mainPage, "stock:changed", 11);
  const ListenerRef c = listen(otherPage, "stock:changed", 10);
  const ListenerRef d = listen(mainFrame, "order:saved", 12);

  EXPECT_EQ(call("emit", {{"event", "stock:changed"}, {"payload", {{"sku", "A-1"}}}}, mainPage), Json(nullptr));
  const Json payload = {{"sku", "A-1"}};
  // a and b share page 1 and so arrive in a single delivery. c has the same handler number as a
  // but belongs to page 3, so handler numbers need to be unique only within a page. The emitting
  // page hears its own event too.
  EXPECT_EQ(sink.received, (std::vector<Received>{{1, "stock:changed", payload, {a, b}},
                                                  {3, "stock:changed", payload, {c}}}));

  sink.received.clear();
  EXPECT_EQ(call("emit", {{"event", "order:saved"}}, otherPage), Json(nullptr));
  // An emit without a `payload` is valid and delivers null.
  EXPECT_EQ(sink.received, (std::vector<Received>{{2, "order:saved", nullptr, {d}}}));
}

TEST_F(EventFamilyTest, EmitToReachesOnlyThePagesOfItsTarget) {
  const ListenerRef main = listen(mainPage, "refresh", 1);
  const ListenerRef frame = listen(mainFrame, "refresh", 1);
  const ListenerRef other = listen(otherPage, "refresh", 1);

  // Page 1 matches "main" both as its window's label and as its web view's label, yet it is
  // delivered to once. A target that nobody carries is not an error: the reply is still null and
  // nothing is sent.
  const struct {
    std::string target;
    std::vector<Received> received;
  } cases[] = {
      {"other", {{3, "refresh", 5, {other}}}},
      {"main", {{1, "refresh", 5, {main}}, {2, "refresh", 5, {frame}}}},  // the window's label
      {"main-frame", {{2, "refresh", 5, {frame}}}},                       // a web view's label
      {"nobody", {}},
  };
  for (const auto& [target, received] : cases) {
    sink.received.clear();
    EXPECT_EQ(call("emit_to", {{"target", target}, {"event", "refresh"}, {"payload", 5}}, mainPage), Json(nullptr));
    EXPECT_EQ(sink.received, received) << target;
  }
}

TEST_F(EventFamilyTest, ListenersGoWhenUnlistenedOrWithTheirPage) {
  const ListenerRef kept = listen(mainPage, "tick", 1);
  const ListenerRef dropped = listen(mainPage, "tick", 2);
  const ListenerRef others = listen(otherPage, "tick", 1);

  // A page removes only its own registrations.
  EXPECT_EQ(call("unlisten", {{"event", "tick"}, {"eventId", others.id}}, mainPage), Json(nullptr));
  // Both calls answer null, so the reply does not tell whether anything was removed. Only the emit
  // that follows shows it: `others` is still there and `dropped` is gone.
  EXPECT_EQ(call("unlisten", {{"event", "tick"}, {"eventId", dropped.id}}, mainPage), Json(nullptr));
  call("emit", {{"event", "tick"}}, mainPage);
  EXPECT_EQ(sink.received, (std::vector<Received>{{1, "tick", nullptr, {kept}}, {3, "tick", nullptr, {others}}}));

  sink.received.clear();
  // Drops everything page 1 had registered, here `kept`, and leaves page 3 alone.
  registry.forgetPage(1);
  call("emit", {{"event", "tick"}}, otherPage);
  EXPECT_EQ(sink.received, (std::vector<Received>{{3, "tick", nullptr, {others}}}));
}

TEST_F(EventFamilyTest, RefusesBadNamesAndArguments) {
  // Starts with the closing backquote because each expectation below ends with the opening one and
  // the offending name.
  const std::string badName = "`: use one or more ASCII letters, digits, `-`, `/`, `:` and `_`";
  const struct {
    std::string command;
    Json args;
    Json reply;
  } cases[] = {
      {"emit", {{"event", ""}}, "error: invalid args `event` for command `emit`: invalid event name `" + badName},
      {"emit", {{"event", "a b"}}, "error: invalid args `event` for command `emit`: invalid event name `a b" + badName},
      {"listen", {{"event", "订单"}, {"handler", 1}},
       "error: invalid args `event` for command `listen`: invalid event name `订单" + badName},
      {"emit_to", {{"event", "a.b"}, {"target", "main"}},
       "error: invalid args `event` for command `emit_to`: invalid event name `a.b" + badName},
      {"listen", {{"event", "x"}}, "error: invalid args `handler` for command `listen`: command listen missing required key handler"},
      {"listen", {{"event", "x"}, {"handler", -1}},
       "error: invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u64"},
      {"unlisten", {{"event", "x"}, {"eventId", "1"}},
       "error: invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected u64"},
      {"emit_to", {{"event", "x"}}, "error: invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"emit", {{"event", 3}}, "error: invalid args `event` for command `emit`: invalid type: integer `3`, expected a string"},
      {"listen", {{"event", "Wshell://drag-drop_2/x"}, {"handler", 1}}, 1},
      {"broadcast", {{"event", "x"}}, "(not found)"},
  };
  // The cases share one registry. The refused listens before the valid one use up no id, so that
  // one still gets 1.
  for (const auto& [command, args, reply] : cases) EXPECT_EQ(call(command, args, mainPage), reply) << args.dump();
  EXPECT_TRUE(sink.received.empty());
}

TEST_F(EventFamilyTest, OnlyTopDocumentsListen) {
  // Same labels and page id as the main page, so the refusals below can come only from the
  // topFrame flag.
  Caller frame = mainPage;
  frame.topFrame = false;
  EXPECT_EQ(call("listen", {{"event", "wshell://close-requested"}, {"handler", 1}}, frame),
            "error: Command listen is not available to frames: only the top document of a window can listen for "
            "events");
  // The refusal has to come before anything is registered: a listener left behind for this event
  // would veto the window's close.
  EXPECT_FALSE(registry.windowListens("main", wshell::kCloseRequestedEvent));
  // What a frame may do without being called back is not refused.
  EXPECT_EQ(call("emit", {{"event", "tick"}}, frame), Json(nullptr));
  // No listener was registered in this test, so id 1 does not exist; unlisten accepts that as
  // well.
  EXPECT_EQ(call("unlisten", {{"event", "tick"}, {"eventId", 1}}, frame), Json(nullptr));

  wshell::AppFamily app({"Name", "1.0.0", "com.example.erp", std::nullopt}, registry);
  // Invoked directly because the fixture's call helper goes to the event family.
  auto reply = app.invoke("register_listener", {{"event", "resumed"}, {"handler", 4}}, frame);
  ASSERT_TRUE(reply.has_value() && !reply->ok());
  EXPECT_EQ(reply->error().message,
            "Command register_listener is not available to frames: only the top document of a window can listen "
            "for events");
  EXPECT_TRUE(registry.reachApp("resumed").empty());
}

TEST_F(EventFamilyTest, ForwardsWindowEventsToThePagesOfTheirWindow) {
  const ListenerRef resize = listen(mainPage, "wshell://resize", 7);
  listen(otherPage, "wshell://resize", 7);

  // The result answers only whether the window must stay open, so it is false here although a page
  // received the event.
  EXPECT_FALSE(family.forwardWindowEvent("main", wshell::event::Resized{{1024, 700}}));
  EXPECT_EQ(sink.received,
            (std::vector<Received>{{1, "wshell://resize", Json::parse(R"({"width":1024,"height":700})"), {resize}}}));
}

TEST_F(EventFamilyTest, APageListeningForTheCloseRequestVetoesItsWindowsClose) {
  const wshell::WindowEvent close = wshell::event::CloseRequested{};
  EXPECT_FALSE(family.forwardWindowEvent("main", close));

  // A listener in another window does not keep this one open.
  listen(otherPage, std::string(wshell::kCloseRequestedEvent), 1);
  EXPECT_FALSE(family.forwardWindowEvent("main", close));

  const ListenerRef veto = listen(mainFrame, std::string(wshell::kCloseRequestedEvent), 4);
  sink.received.clear();
  // Asked twice because a veto is not used up: each close request is refused again and delivered
  // again, which gives the two equal records below.
  EXPECT_TRUE(family.forwardWindowEvent("main", close));
  EXPECT_TRUE(family.forwardWindowEvent("main", close));
  EXPECT_EQ(sink.received, (std::vector<Received>(2, {2, "wshell://close-requested", nullptr, {veto}})));

  // A page that has gone must not hold its window open, so forgetting it lifts the veto.
  registry.forgetPage(2);
  EXPECT_FALSE(family.forwardWindowEvent("main", close));
}

TEST(WindowEvents, ReachPagesUnderTheirNamesWithTheirPayloads) {
  using namespace wshell::event;
  const struct {
    wshell::WindowEvent event;
    std::string name;
    Json payload;
  } cases[] = {
      {Resized{{800, 600}}, "wshell://resize", Json::parse(R"({"width":800,"height":600})")},
      {Moved{{-10, 20}}, "wshell://move", Json::parse(R"({"x":-10,"y":20})")},
      {CloseRequested{}, "wshell://close-requested", nullptr},
      {Destroyed{}, "wshell://destroyed", nullptr},
      {Focused{true}, "wshell://focus", nullptr},
      {Focused{false}, "wshell://blur", nullptr},
      {ScaleFactorChanged{2.0, {2400, 1600}}, "wshell://scale-change",
       Json::parse(R"({"scaleFactor":2.0,"size":{"width":2400,"height":1600}})")},
      {DragEnter{{"/tmp/a.csv"}, {5, 6}}, "wshell://drag-enter",
       Json::parse(R"({"paths":["/tmp/a.csv"],"position":{"x":5,"y":6}})")},
      {DragOver{{7, 8}}, "wshell://drag-over", Json::parse(R"({"position":{"x":7,"y":8}})")},
      {DragDrop{{"/tmp/a.csv", "/tmp/b.csv"}, {9, 10}}, "wshell://drag-drop",
       Json::parse(R"({"paths":["/tmp/a.csv","/tmp/b.csv"],"position":{"x":9,"y":10}})")},
      {DragLeave{}, "wshell://drag-leave", nullptr},
      {ThemeChanged{wshell::Theme::Dark}, "wshell://theme-changed", "dark"},
  };
  for (const auto& [event, name, payload] : cases) {
    const wshell::EmittedEvent emitted = wshell::describeWindowEvent(event);
    EXPECT_EQ(emitted.name, name);
    EXPECT_EQ(emitted.payload, payload) << name;
    // Pages subscribe through `listen`, which refuses names that fail this check, so a window
    // event with such a name could not be listened for.
    EXPECT_TRUE(wshell::checkEventName(emitted.name).ok()) << name;
  }
}

TEST(AppListeners, RegisterOncePerHandlerAndGoWithTheirPage) {
  wshell::EventRegistry registry;
  wshell::AppFamily app({"Name", "1.0.0", "com.example.erp", std::nullopt}, registry);
  const Caller page{"main", "main", 1};
  // The reply is dereferenced directly, so this helper takes only commands that AppFamily knows.
  const auto call = [&](std::string_view command, Json args) {
    auto reply = app.invoke(command, std::move(args), page);
    return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
  };

  EXPECT_EQ(call("register_listener", {{"event", "resumed"}, {"handler", 4}}), Json(nullptr));
  // Repeats the handler of the call before. It succeeds but adds nothing: three registrations
  // leave two listeners, 4 and 5.
  EXPECT_EQ(call("register_listener", {{"event", "resumed"}, {"handler", 4}}), Json(nullptr));
  EXPECT_EQ(call("register_listener", {{"event", "resumed"}, {"handler", 5}}), Json(nullptr));
  ASSERT_EQ(registry.reachApp("resumed").size(), 1u);
  // Copies the list out of the result of reachApp, so the checks below do not depend on how long
  // that result lives.
  const auto listeners = registry.reachApp("resumed").front().listeners;
  ASSERT_EQ(listeners.size(), 2u);
  EXPECT_EQ(listeners[0].handler, 4u);
  EXPECT_EQ(listeners[1].handler, 5u);
  // Application listeners are not page events.
  EXPECT_TRUE(registry.reach("resumed", {}).empty());

  EXPECT_EQ(call("remove_listener", {{"event", "resumed"}, {"handler", 4}}), Json(nullptr));
  EXPECT_EQ(registry.reachApp("resumed").front().listeners.size(), 1u);
  // The name is checked before anything is removed, so handler 5 stays registered and forgetPage
  // still has something to drop.
  EXPECT_EQ(call("remove_listener", {{"event", "bad name"}, {"handler", 5}}),
            "error: invalid args `event` for command `remove_listener`: invalid event name `bad name`: use one or more "
            "ASCII letters, digits, `-`, `/`, `:` and `_`");
  registry.forgetPage(1);
  // Once its last listener is gone, the page no longer appears at all, not even with an empty
  // list.
  EXPECT_TRUE(registry.reachApp("resumed").empty());
}

}  // namespace
