// The neutral steps of the window shell's run: plug-in initialisation, the
// ready step, the way an event travels, the page-window lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/core/lifecycle.h"

namespace wshell {
namespace {

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
  const std::string& label() const override { return m_label; }
  std::string title() const override { return {}; }
  Result<void> setTitle(std::string_view) override { return {}; }

 private:
  std::string m_label;
};

class NoApp final : public App {
 public:
  Window* getWebviewWindow(std::string_view) override { return nullptr; }
};

class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& log, bool fails)
      : m_name(std::move(name)), m_log(log), m_fails(fails) {}
  std::string_view name() const override { return m_name; }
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

  auto result = initializePlugins(plugins, {{"broken", Json{{"open", true}}}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "broken refused");
  EXPECT_EQ(log, (std::vector<std::string>{"shell:none", R"(broken={"open":true})"}));

  deliverExit(plugins);
  EXPECT_EQ(log.back(), "later:exit");
}

struct ReadyCase {
  const char* name;
  const char* failingWindow;  // nullptr: every window is created
  bool hookFails;
  const char* expectedError;  // nullptr: success
  std::vector<std::string> expectedLog;
};

class ReadyStep : public testing::TestWithParam<ReadyCase> {};

TEST_P(ReadyStep, CreatesMarkedWindowsInOrderThenCallsTheHookOnce) {
  const ReadyCase& c = GetParam();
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
        log.push_back(record.label);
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
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.expectedError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadyStep,
    testing::Values(ReadyCase{"ordinary", nullptr, false, nullptr, {"main", "second", "hook"}},
                    ReadyCase{"window_fails", "main", false, "Failed to setup app: no page for main", {"main"}},
                    ReadyCase{"hook_fails", nullptr, true, "Failed to setup app: hook refused",
                              {"main", "second", "hook"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct RouteCase {
  const char* name;
  WindowEvent event;
  bool pageVetoes;
  CloseDecision expected;
};

class EventRouting : public testing::TestWithParam<RouteCase> {};

TEST_P(EventRouting, PagesFirstThenEveryListenerInOrderAndCloseUnlessVetoed) {
  const RouteCase& c = GetParam();
  std::vector<std::string> log;
  EventRouter router({[&](Window&, const WindowEvent&) { log.push_back("first"); },
                      [&](Window&, const WindowEvent&) { log.push_back("second"); }},
                     [&](Window&, const WindowEvent&) {
                       log.push_back("pages");
                       return c.pageVetoes;
                     });
  FakeWindow window("main");
  EXPECT_EQ(router.deliver(window, c.event), c.expected);
  EXPECT_EQ(log, (std::vector<std::string>{"pages", "first", "second"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventRouting,
    testing::Values(RouteCase{"close", event::CloseRequested{}, false, CloseDecision::Close},
                    RouteCase{"vetoed_close", event::CloseRequested{}, true, CloseDecision::Keep},
                    RouteCase{"destroyed", event::Destroyed{}, false, CloseDecision::Keep},
                    RouteCase{"resized", event::Resized{{1200, 800}}, false, CloseDecision::Keep},
                    RouteCase{"focused", event::Focused{true}, false, CloseDecision::Keep}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PageWindowLookup, FindsTheWindowOnlyWhenEveryWebviewInItBearsItsLabel) {
  FakeWindow main("main");
  FakeWindow mixed("mixed");
  const std::vector<WebviewEntry> webviews{
      {"main", &main}, {"mixed", &mixed}, {"stranger", &mixed}};

  EXPECT_EQ(findPageWindow(webviews, "main"), &main);
  EXPECT_EQ(findPageWindow(webviews, "mixed"), nullptr);
  EXPECT_EQ(findPageWindow(webviews, "stranger"), nullptr);
  EXPECT_EQ(findPageWindow(webviews, "absent"), nullptr);
  EXPECT_EQ(findPageWindow({}, "main"), nullptr);
}

}  // namespace
}  // namespace wshell
