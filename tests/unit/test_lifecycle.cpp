// The neutral steps of the window shell's run: plug-in initialisation, the
// ready step, the way an event travels, the page-window lookup, where a new
// window opens and how a web view answers its process ending.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/lifecycle.h"
#include "shell/core/placement.h"
#include "shell/core/process_recovery.h"

namespace wshell {
namespace {

// The label is the one thing that matters here: titles are dropped and read back empty.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
  const std::string& label() const override { return m_label; }
  std::string title() const override { return {}; }
  Result<void> setTitle(std::string_view) override { return {}; }

 private:
  std::string m_label;
};

// Stands in where the ready step needs an application to hand to its hook. The hook in these tests
// ignores it, so finding no window is enough.
class NoApp final : public App {
 public:
  Window* getWebviewWindow(std::string_view) override { return nullptr; }
};

// The plug-ins of a test write to one log held by reference, so the order across them can be read
// from it. The log must outlive them.
class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& log, bool fails)
      : m_name(std::move(name)), m_log(log), m_fails(fails) {}
  std::string_view name() const override { return m_name; }
  // Logs before it fails, so a plug-in that refuses still leaves its entry. A null pointer gives
  // ":none", and settings give "=" and their JSON, which shows exactly what each plug-in was
  // handed.
  Result<void> initialize(const Json* settings) override {
    m_log.push_back(m_name + (settings ? "=" + settings->dump() : ":none"));
    if (m_fails) return fail(m_name + " refused");
    return {};
  }
  std::optional<Reply> invoke(std::string_view, Json&&, const Caller&) override { return std::nullopt; }
  void onExit() override { m_log.push_back(m_name + ":exit"); }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
  bool m_fails;
};

TEST(PluginInitialization, RunsInOrderWithOwnSettingsAndStopsAtFirstFailure) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<RecordingPlugin>("shell", log, false));
  plugins.push_back(std::make_unique<RecordingPlugin>("broken", log, true));
  plugins.push_back(std::make_unique<RecordingPlugin>("later", log, false));

  // Settings are found by the plug-in's name. There is an entry for "broken" alone, so "shell"
  // must get a null pointer and not an empty object.
  auto result = initializePlugins(plugins, {{"broken", Json{{"open", true}}}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "broken refused");
  // Nothing from "later" may appear, since the failure before it ends the run.
  EXPECT_EQ(log, (std::vector<std::string>{"shell:none", R"(broken={"open":true})"}));

  // The exit reaches "later" although it was never initialised, so onExit must not count on
  // initialize having run.
  deliverExit(plugins);
  EXPECT_EQ(log.back(), "later:exit");
}

// One run of the ready step: what is made to fail, and the error and log that must follow.
struct ReadyCase {
  const char* name;
  const char* failingWindow;  // nullptr: every window is created
  bool hookFails;
  const char* expectedError;  // nullptr: success
  std::vector<std::string> expectedLog;
};

class ReadyStep : public testing::TestWithParam<ReadyCase> {};

// Both callbacks write to one log, which therefore shows the order between windows and hook as
// well as how often each was called.
TEST_P(ReadyStep, CreatesMarkedWindowsInOrderThenCallsTheHookOnce) {
  const ReadyCase& c = GetParam();
  // Only "later" is switched off. The other two rely on a record being marked for creation by
  // default, as the expected logs show.
  std::vector<WindowRecord> windows(3);
  windows[0].label = "main";
  windows[1].label = "later";
  windows[1].create = false;
  windows[2].label = "second";

  std::vector<std::string> log;
  NoApp app;
  auto result = runReadyStep(
      windows,
      [&](const WindowRecord& record) -> Result<void> {
        // Logged before the failure is decided, so the window that could not be made is in the
        // expected log too.
        log.push_back(record.label);
        // The null check comes first because a string must not be compared with a null pointer.
        // The comparison itself is by text.
        if (c.failingWindow && record.label == c.failingWindow) return fail("no page for " + record.label);
        return {};
      },
      [&](App&) -> Result<void> {
        log.push_back("hook");
        if (c.hookFails) return fail("hook refused");
        return {};
      },
      app);

  EXPECT_EQ(log, c.expectedLog);
  if (c.expectedError == nullptr) {
    EXPECT_TRUE(result);
  } else {
    // An assertion, as the error may be read only once the result is known to hold one.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.expectedError);
  }
}

// When "main" fails the log ends there, with neither "second" nor the hook. When the hook fails
// both windows already exist. Either way the message gets the same prefix. The last argument names
// the cases, and GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadyStep,
    testing::Values(ReadyCase{"ordinary", nullptr, false, nullptr, {"main", "second", "hook"}},
                    ReadyCase{"window_fails", "main", false, "Failed to setup app: no page for main", {"main"}},
                    ReadyCase{"hook_fails", nullptr, true, "Failed to setup app: hook refused",
                              {"main", "second", "hook"}}),
    [](const auto& param) { return std::string(param.param.name); });

// One event sent through the router, with the pages' answer to it and the decision that must come
// out.
struct RouteCase {
  const char* name;
  WindowEvent event;
  bool pageVetoes;
  CloseDecision expected;
};

class EventRouting : public testing::TestWithParam<RouteCase> {};

// The expected log is the same for each case: a veto changes the decision but does not keep the
// event from the listeners.
TEST_P(EventRouting, PagesFirstThenEveryListenerInOrderAndCloseUnlessVetoed) {
  const RouteCase& c = GetParam();
  std::vector<std::string> log;
  EventRouter router({[&](Window&, const WindowEvent&) { log.push_back("first"); },
                      [&](Window&, const WindowEvent&) { log.push_back("second"); }},
                     [&](Window&, const WindowEvent&) {
                       log.push_back("pages");
                       // True means that the pages object to closing.
                       return c.pageVetoes;
                     });
  FakeWindow window("main");
  EXPECT_EQ(router.deliver(window, c.event), c.expected);
  EXPECT_EQ(log, (std::vector<std::string>{"pages", "first", "second"}));
}

// Close comes only from a close request that was not vetoed. The events that ask for no closing
// give Keep, even with no veto.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventRouting,
    testing::Values(RouteCase{"close", event::CloseRequested{}, false, CloseDecision::Close},
                    RouteCase{"vetoed_close", event::CloseRequested{}, true, CloseDecision::Keep},
                    RouteCase{"destroyed", event::Destroyed{}, false, CloseDecision::Keep},
                    RouteCase{"resized", event::Resized{{1200, 800}}, false, CloseDecision::Keep},
                    RouteCase{"focused", event::Focused{true}, false, CloseDecision::Keep}),
    [](const auto& param) { return std::string(param.param.name); });

// A close request that insists on a vetoed one closes the window; the clock
// is the test's own, so no test waits for the seconds to pass.
TEST(CloseInsistence, ASecondRequestWithinThreeSecondsOfAVetoClosesTheWindow) {
  using std::chrono::milliseconds;
  // The pages' answer and the router's decision are kept apart because they may disagree: a
  // request that insists gives Close although the pages veto it again.
  struct Step {
    milliseconds at;  // since the start of the case
    const char* window;
    WindowEvent event;
    bool pageVetoes;
    CloseDecision expected;
  };
  const WindowEvent close = event::CloseRequested{};
  // The limit itself still counts: 3000 ms after the veto closes, 3001 does not. The veto at 3001
  // then starts a new period, so 6000, which is 2999 later, closes. Vetoes are kept for each
  // window, so one for "second" leaves that of "main" standing. A veto is used up when the window
  // closes or is destroyed, and a request that closes without one leaves nothing to insist on.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"insists at once",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(10), "main", close, true, CloseDecision::Close}}},
      {"insists at the third second itself",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(3000), "main", close, true, CloseDecision::Close}}},
      {"too late: vetoed again, and that veto starts the next three seconds",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(3001), "main", close, true, CloseDecision::Keep},
        {milliseconds(6000), "main", close, true, CloseDecision::Close}}},
      {"other events between change nothing",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(500), "main", event::Focused{true}, false, CloseDecision::Keep},
        {milliseconds(1000), "main", close, true, CloseDecision::Close}}},
      {"a veto of one window is not insisted on by a request for another",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(100), "second", close, true, CloseDecision::Keep},
        {milliseconds(200), "main", close, true, CloseDecision::Close}}},
      {"after an override the next request may be vetoed again",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(100), "main", close, true, CloseDecision::Close},
        {milliseconds(200), "main", close, true, CloseDecision::Keep}}},
      {"a window that is gone is forgotten",
       {{milliseconds(0), "main", close, true, CloseDecision::Keep},
        {milliseconds(100), "main", event::Destroyed{}, false, CloseDecision::Keep},
        {milliseconds(200), "main", close, true, CloseDecision::Keep}}},
      {"without a veto every request closes",
       {{milliseconds(0), "main", close, false, CloseDecision::Close},
        {milliseconds(100), "main", close, true, CloseDecision::Keep}}},
  };
  for (const auto& c : cases) {
    // The cases depend only on distances from this moment, so no real time enters into them.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = start;
    bool vetoes = false;
    // Both lambdas hold references, so setting the two variables before a step changes what the
    // router sees in it. The router is made anew for each case, so no veto carries over, and it
    // has to work with an empty list of listeners.
    EventRouter router({}, [&](Window&, const WindowEvent&) { return vetoes; }, [&] { return now; });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      now = start + step.at;
      vetoes = step.pageVetoes;
      // A new object for each step, with only the label in common, so the router has to remember a
      // veto by label and not by the window's address.
      FakeWindow window(step.window);
      EXPECT_EQ(router.deliver(window, step.event), step.expected) << c.name << ", step " << i;
    }
  }
}

TEST(ProcessRecovery, ReloadsUntilTheThirdEndWithinAMinute) {
  using std::chrono::seconds;
  // What counts is the time from the first to the third end, with 60 s still inside. Ends at 0, 10
  // and 60 reach the limit. With 0, 40, 101 and 142 neighbours may be close, but at 101 the one at
  // 40 is already 61 s old, so three never fall together. At 200 the burst of the first seconds
  // has aged out and reloading resumes.
  const struct {
    const char* name;
    std::vector<seconds> ends;  // since the start of the case
    std::vector<Recovery> expected;
  } cases[] = {
      {"one end reloads", {seconds(0)}, {Recovery::Reload}},
      {"the third within 60 s shows the error page",
       {seconds(0), seconds(10), seconds(60)},
       {Recovery::Reload, Recovery::Reload, Recovery::ShowErrorPage}},
      {"ends more than 60 s apart reload every time",
       {seconds(0), seconds(40), seconds(101), seconds(142)},
       {Recovery::Reload, Recovery::Reload, Recovery::Reload, Recovery::Reload}},
      {"once over, every further end within the minute shows it again",
       {seconds(0), seconds(1), seconds(2), seconds(3)},
       {Recovery::Reload, Recovery::Reload, Recovery::ShowErrorPage, Recovery::ShowErrorPage}},
      {"a quiet minute starts afresh",
       {seconds(0), seconds(1), seconds(2), seconds(200)},
       {Recovery::Reload, Recovery::Reload, Recovery::ShowErrorPage, Recovery::Reload}},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = start;
    // The clock reads the variable by reference, so moving it forward in the loop is all that
    // passes for time.
    ProcessRecovery recovery([&] { return now; });
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      now = start + c.ends[i];
      // The call both records an end and gives the answer to it, so it must be made once for each
      // end.
      EXPECT_EQ(recovery.ended(), c.expected[i]) << c.name << ", end " << i;
    }
  }
}

TEST(CentredPlacement, KeepsTheWholeWindowOnTheWorkArea) {
  // 1200 × 800 logical pixels and the least 800 × 600, with a frame of
  // 16 × 39 pixels at 100 % (as Windows 10 draws it), on a 1920 × 1080
  // screen whose task bar takes 40 pixels.
  const PhysicalRect work{{0, 0}, {1920, 1040}};
  // The wanted size is cut to the work area, then raised to the least size, and then centred. At
  // 100 % that is (1920 - 1216) / 2 = 352 across and (1040 - 839) / 2 = 100.5, rounded down to
  // 100. In the last row centring 2000 × 1100 would start at -40, -30, so the corner is held at
  // the work area's own.
  const struct {
    const char* name;
    PhysicalSize wanted;
    PhysicalSize least;
    PhysicalRect expected;
  } cases[] = {
      {"100 %: centred as asked", {1216, 839}, {816, 639}, {{352, 100}, {1216, 839}}},
      {"125 %: shrunk to the height, top on the work area", {1520, 1049}, {1020, 799}, {{200, 0}, {1520, 1040}}},
      {"150 %: shrunk to the height, centred across", {1824, 1259}, {1224, 959}, {{48, 0}, {1824, 1040}}},
      {"too wide as well", {2500, 1300}, {816, 639}, {{0, 0}, {1920, 1040}}},
      {"the least size wins over the work area, top-left on it", {1216, 839}, {2000, 1100},
       {{0, 0}, {2000, 1100}}},
  };
  for (const auto& c : cases) EXPECT_EQ(centredPlacement(work, c.wanted, c.least), c.expected) << c.name;

  // A work area that does not start at the origin: a second monitor, or a
  // task bar on the left.
  const PhysicalRect right{{1920, -200}, {1280, 984}};
  // The offsets are added to the work area's origin: 1920 + 64 / 2 = 1952, and -200 + 145 / 2,
  // with the half dropped, is -128.
  EXPECT_EQ(centredPlacement(right, {1216, 839}, {816, 639}), (PhysicalRect{{1952, -128}, {1216, 839}}));
  // Too large both ways, so the window becomes the work area itself.
  EXPECT_EQ(centredPlacement(right, {1520, 1049}, {1020, 799}), (PhysicalRect{{1920, -200}, {1280, 984}}));
}

TEST(PageWindowLookup, FindsTheWindowOnlyWhenEveryWebviewInItBearsItsLabel) {
  FakeWindow main("main");
  FakeWindow mixed("mixed");
  // Each entry pairs a web view's label with the window it sits in. "mixed" holds two views, one
  // of which bears another label.
  const std::vector<WebviewEntry> webviews{
      {"main", &main}, {"mixed", &mixed}, {"stranger", &mixed}};

  EXPECT_EQ(findPageWindow(webviews, "main"), &main);
  // The view and its window agree on the label here, but the second view in that window is enough
  // to rule it out.
  EXPECT_EQ(findPageWindow(webviews, "mixed"), nullptr);
  // The label exists, yet it belongs to a view and not to a window, so it must not lead to the
  // window around it.
  EXPECT_EQ(findPageWindow(webviews, "stranger"), nullptr);
  EXPECT_EQ(findPageWindow(webviews, "absent"), nullptr);
  EXPECT_EQ(findPageWindow({}, "main"), nullptr);
}

}  // namespace
}  // namespace wshell
