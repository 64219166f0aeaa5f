// The window, webview and app commands: argument decoding, the choice of
// window, and the JSON shapes of their replies, against windows of a test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "build_settings.h"
#include "config/application_context.h"
#include "shell/core/families/app_family.h"
#include "shell/core/families/bundle_type.h"
#include "shell/core/families/event_registry.h"
#include "shell/core/families/window_family.h"
#include "shell/core/platform.h"

namespace {

using wshell::Caller;
using wshell::Json;
using wshell::Monitor;
using wshell::WindowFlag;

// The fields run name, position, size, work-area position, work-area size, scale. The work area
// starts 32 pixels down and is 32 shorter, 1080 - 32 = 1048, so a reply that mixed the two areas
// would fail the comparison.
const Monitor kLeft{"DP-1", {0, 0}, {1920, 1080}, {0, 32}, {1920, 1048}, 1.0};
// Has no name, which must come out as JSON null, and a negative top. It begins at x 1920 where
// kLeft ends, and covers x 1920 to 4479 and y -200 to 1239.
const Monitor kRight{std::nullopt, {1920, -200}, {2560, 1440}, {1920, -200}, {2560, 1440}, 1.5};

// Geometry is fixed, and inner and outer values differ in each number, so a command that reads the
// wrong one is caught. What a test wants to vary is a plain field it can set directly.
struct FakeWindow final : wshell::NativeWindow {
  double scaleFactor() const override { return scale; }
  wshell::PhysicalPosition innerPosition() const override { return {110, 150}; }
  wshell::PhysicalPosition outerPosition() const override { return {100, 120}; }
  wshell::PhysicalSize innerSize() const override { return {1200, 800}; }
  wshell::PhysicalSize outerSize() const override { return {1220, 840}; }
  // A flag that was not set reads as false. The lookup must come after `contains`, because `at`
  // throws for a missing key.
  bool flag(WindowFlag which) const override { return flags.contains(which) && flags.at(which); }
  std::string title() const override { return title_; }
  wshell::Result<void> setTitle(std::string_view text) override {
    title_ = text;
    return {};
  }
  std::optional<Monitor> currentMonitor() const override { return monitor; }
  wshell::Theme theme() const override { return theme_; }
  // Writes the map that `flag` reads, so the effect of a toggle can be asked back through
  // `is_maximized`.
  void setMaximized(bool maximized) override { flags[WindowFlag::Maximized] = maximized; }

  double scale = 1.0;
  std::map<WindowFlag, bool> flags;
  std::string title_;
  std::optional<Monitor> monitor;
  wshell::Theme theme_ = wshell::Theme::Light;
};

struct FakeWebview final : wshell::NativeWebview {
  explicit FakeWebview(std::string window) : window_(std::move(window)) {}
  std::string windowLabel() const override { return window_; }
  wshell::PhysicalPosition position() const override { return {0, 0}; }
  wshell::PhysicalSize size() const override { return {1200, 800}; }
  void toggleDevtools() override { ++toggles; }
  std::string window_;
  int toggles = 0;
};

// Owns both windows and both webviews and lends out pointers to them, so it must outlive the
// families built on it. Labels are compared exactly, and an unknown one gives nullptr, which the
// families turn into an argument error.
struct FakeWindows final : wshell::NativeWindows {
  std::vector<std::string> windowLabels() const override { return {"main", "report"}; }
  wshell::NativeWindow* window(std::string_view label) override {
    if (label == "main") return &main;
    if (label == "report") return &report;
    return nullptr;
  }
  std::vector<std::string> webviewLabels() const override { return {"main", "report"}; }
  wshell::NativeWebview* webview(std::string_view label) override {
    if (label == "main") return &mainView;
    if (label == "report") return &reportView;
    return nullptr;
  }
  std::vector<Monitor> monitors() const override { return {kLeft, kRight}; }
  std::optional<Monitor> primaryMonitor() const override { return kLeft; }
  // Hands back the stored result, so a test can replace the position with a failure and see how
  // the command passes it on.
  wshell::Result<wshell::PhysicalPosition> cursorPosition() const override { return cursor; }

  FakeWindow main, report;
  FakeWebview mainView{"main"}, reportView{"report"};
  wshell::Result<wshell::PhysicalPosition> cursor = wshell::PhysicalPosition{640, 360};
};

// The main window gets a title, five flags and a monitor. The report window is deliberately left
// without flags or a monitor, so its flags read false and its current monitor is null.
class WindowFamilyTest : public ::testing::Test {
 protected:
  WindowFamilyTest() {
    windows.main.title_ = "Quillmere进销存";
    windows.main.flags = {{WindowFlag::Decorated, true}, {WindowFlag::Resizable, true},
                          {WindowFlag::Maximizable, true}, {WindowFlag::Visible, true},
                          {WindowFlag::Focused, true}};
    windows.main.monitor = kLeft;
    windows.report.title_ = "报表";
    windows.report.scale = 1.5;
    windows.report.theme_ = wshell::Theme::Dark;
  }

  // Folds the three possible outcomes into one Json value that a table can compare: no reply at
  // all, a failure with its message, or the value itself. The caller is the main window, so a
  // command without a `label` is answered for `main`.
  Json call(wshell::CommandFamily& family, std::string_view command, Json args = Json::object()) {
    auto reply = family.invoke(command, std::move(args), Caller{"main", "main", 1});
    if (!reply) return "(not found)";
    return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
  }

  // Must stay declared before the families: members are built in this order and destroyed in
  // reverse, and both families are constructed from it.
  FakeWindows windows;
  wshell::WindowFamily window{windows};
  wshell::WebviewFamily webview{windows, false};
};

TEST_F(WindowFamilyTest, AnswersForTheCallersWindowOrTheLabelledOne) {
  // The double braces make an object with one key; with single braces the same two strings would
  // become an array.
  const Json report = {{"label", "report"}};
  const struct {
    std::string command;
    Json args;
    Json reply;
  } cases[] = {
      {"get_all_windows", {}, Json({"main", "report"})},
      {"title", {}, "Quillmere进销存"},
      {"title", report, "报表"},
      {"scale_factor", {}, 1.0},
      {"scale_factor", report, 1.5},
      {"inner_position", {}, Json::parse(R"({"x":110,"y":150})")},
      {"outer_position", {}, Json::parse(R"({"x":100,"y":120})")},
      {"inner_size", {}, Json::parse(R"({"width":1200,"height":800})")},
      {"outer_size", report, Json::parse(R"({"width":1220,"height":840})")},
      {"theme", {}, "light"},
      {"theme", report, "dark"},
      {"is_decorated", {}, true},
      {"is_decorated", report, false},
      {"is_focused", {}, true},
      {"is_fullscreen", {}, false},
      {"is_always_on_top", {}, false},
      {"current_monitor", report, nullptr},
      {"cursor_position", {}, Json::parse(R"({"x":640,"y":360})")},
      {"title", {{"label", nullptr}}, "Quillmere进销存"},
  };
  for (const auto& [command, args, reply] : cases) {
    // A case written with `{}` holds a JSON null, not an empty object, so it is replaced here
    // before the call. A `label` that is null, as in the last case, counts as no label.
    EXPECT_EQ(call(window, command, args.is_null() ? Json::object() : args), reply) << command << " " << args.dump();
  }
}

TEST_F(WindowFamilyTest, DescribesMonitors) {
  const Json left = Json::parse(R"({"name":"DP-1","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},
      "workArea":{"position":{"x":0,"y":32},"size":{"width":1920,"height":1048}},"scaleFactor":1.0})");
  const Json right = Json::parse(R"({"name":null,"position":{"x":1920,"y":-200},"size":{"width":2560,"height":1440},
      "workArea":{"position":{"x":1920,"y":-200},"size":{"width":2560,"height":1440}},"scaleFactor":1.5})");
  // The order is that of `monitors()`: the list is compared as an array, so swapping the two would
  // fail.
  EXPECT_EQ(call(window, "available_monitors"), Json({left, right}));
  EXPECT_EQ(call(window, "primary_monitor"), left);
  EXPECT_EQ(call(window, "current_monitor"), left);

  // Left and top edges belong to a monitor, right and bottom ones do not: 1919.5 is still on the
  // left one and 1920 on the right. The right one ends at 1920 + 2560 = 4480 and -200 + 1440 =
  // 1240, so (4479, 1239) is its last whole pixel. The point (0, 0) lies above the left work area,
  // which shows that the full monitor area counts.
  const struct {
    double x, y;
    Json reply;
  } points[] = {
      {0, 0, left}, {1919.5, 1079, left}, {1920, 0, right}, {4479, 1239, right},
      {4480, 0, nullptr}, {100, 1080, nullptr}, {2000, -201, nullptr}, {-1, 5, nullptr},
  };
  for (const auto& [x, y, reply] : points) {
    EXPECT_EQ(call(window, "monitor_from_point", {{"x", x}, {"y", y}}), reply) << x << "," << y;
  }
}

// Each failure must name the argument at fault and the command. Labels are case-sensitive, so
// `Main` is unknown, and a number sent as a string is not converted. `set_title` gets no reply
// from this family even though the window interface has a `setTitle`.
TEST_F(WindowFamilyTest, RefusesUnknownLabelsAndBadArguments) {
  windows.cursor = wshell::fail("the pointer is on another screen");
  const struct {
    std::string command;
    Json args;
    std::string reply;
  } cases[] = {
      {"inner_size", {{"label", "Main"}}, "error: invalid args `label` for command `inner_size`: no window labelled `Main`"},
      {"is_visible", {{"label", 1}},
       "error: invalid args `label` for command `is_visible`: invalid type: integer `1`, expected a string"},
      {"monitor_from_point", {{"x", 1}}, "error: invalid args `y` for command `monitor_from_point`: command "
                                         "monitor_from_point missing required key y"},
      {"monitor_from_point", {{"x", "1"}, {"y", 1}},
       "error: invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64"},
      {"cursor_position", Json::object(), "error: the pointer is on another screen"},
      {"set_title", {{"title", "x"}}, "(not found)"},
  };
  for (const auto& [command, args, reply] : cases) EXPECT_EQ(call(window, command, args), reply) << command;
}

// The reply is null whether or not the window changed, so each step reads `is_maximized`
// afterwards to see what really happened.
TEST_F(WindowFamilyTest, TogglesMaximizeOnlyForAWindowThatMayBeMaximized) {
  EXPECT_EQ(call(window, "internal_toggle_maximize"), Json(nullptr));
  EXPECT_EQ(call(window, "is_maximized"), true);
  EXPECT_EQ(call(window, "internal_toggle_maximize"), Json(nullptr));
  EXPECT_EQ(call(window, "is_maximized"), false);

  // The window is not maximized at this point and stays resizable, so a state that remains false
  // shows that this one flag is enough to stop the toggle.
  windows.main.flags[WindowFlag::Maximizable] = false;
  call(window, "internal_toggle_maximize");
  EXPECT_EQ(call(window, "is_maximized"), false);

  // The report window may not be resized.
  EXPECT_EQ(call(window, "internal_toggle_maximize", {{"label", "report"}}), Json(nullptr));
  EXPECT_EQ(call(window, "is_maximized", {{"label", "report"}}), false);
}

TEST_F(WindowFamilyTest, AnswersForWebviews) {
  // Each entry pairs the webview's own label with that of the window holding it; here the two are
  // equal.
  EXPECT_EQ(call(webview, "get_all_webviews"),
            Json::parse(R"([{"label":"main","windowLabel":"main"},{"label":"report","windowLabel":"report"}])"));
  EXPECT_EQ(call(webview, "webview_position"), Json::parse(R"({"x":0,"y":0})"));
  EXPECT_EQ(call(webview, "webview_size", {{"label", "report"}}), Json::parse(R"({"width":1200,"height":800})"));
  EXPECT_EQ(call(webview, "webview_size", {{"label", "nope"}}),
            "error: invalid args `label` for command `webview_size`: no webview labelled `nope`");
  EXPECT_EQ(call(webview, "print"), "(not found)");

  // Without developer tools in this build the toggle answers and does nothing.
  EXPECT_EQ(call(webview, "internal_toggle_devtools"), Json(nullptr));
  EXPECT_EQ(windows.mainView.toggles, 0);
  // A second family over the same fake windows, this time with developer tools on. The count on
  // the report webview shows that the toggle reaches the labelled one, not the caller's.
  wshell::WebviewFamily withTools(windows, true);
  EXPECT_EQ(call(withTools, "internal_toggle_devtools", {{"label", "report"}}), Json(nullptr));
  EXPECT_EQ(windows.reportView.toggles, 1);
}

TEST(AppFamily, ReportsTheApplicationsIdentity) {
  wshell::EventRegistry registry;
  const wshell::ApplicationContext context = qerp::buildApplicationContext({});
  wshell::AppFamily app(wshell::appInfoOf(context, std::nullopt), registry);
  // Differs from `app` in the bundle type alone: none is reported as JSON null, "deb" as that
  // string.
  wshell::AppFamily packaged(wshell::appInfoOf(context, "deb"), registry);
  // Unwraps the reply and its value unchecked, so use it just for commands that answer with
  // success; `app_show`, which has no reply, is invoked directly below.
  const auto call = [](wshell::AppFamily& family, std::string_view command) {
    return family.invoke(command, Json::object(), Caller{"main", "main", 1})->value();
  };
  EXPECT_EQ(call(app, "name"), std::string(qerp::build::kDisplayName));
  EXPECT_EQ(call(app, "version"), std::string(qerp::build::kVersion));
  EXPECT_EQ(call(app, "identifier"), std::string(qerp::build::kIdentifier));
  EXPECT_EQ(call(app, "wshell_version"), std::string(wshell::kWshellVersion));
  EXPECT_EQ(call(app, "bundle_type"), Json(nullptr));
  EXPECT_EQ(call(packaged, "bundle_type"), "deb");
  EXPECT_FALSE(app.invoke("app_show", Json::object(), Caller{}).has_value());

  // The pre-release part follows a hyphen and the build part a plus sign.
  EXPECT_EQ(wshell::versionText({1, 2, 3, "rc.1", "build.5"}), "1.2.3-rc.1+build.5");
}

TEST(BundleType, IsDebOnlyForAnExecutableThePackageInstalled) {
  const auto root = std::filesystem::path(::testing::TempDir()) / "bundle_type";
  // The temporary directory can survive from an earlier run, so old files are cleared before the
  // layout is built.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "info");
  std::filesystem::create_directories(root / "usr/bin");
  std::ofstream(root / "usr/bin/app") << "";
  // Imitates the file list the package manager keeps for a package, one absolute path a line,
  // directories included. The stream is a temporary, so it is flushed and closed at the end of the
  // statement, before the checks read the file.
  std::ofstream(root / "info/app-pkg.list") << "/.\n" << (root / "usr").string() << "\n" << (root / "usr/bin/app").string() << "\n";

  EXPECT_EQ(wshell::bundleTypeOf(root / "usr/bin/app", "app-pkg", root / "info"), "deb");
  // This spelling is not in the list as text, so the path has to be normalized before it is looked
  // up.
  EXPECT_EQ(wshell::bundleTypeOf(root / "usr/bin/../bin/app", "app-pkg", root / "info"), "deb");
  EXPECT_EQ(wshell::bundleTypeOf(root / "build/app", "app-pkg", root / "info"), std::nullopt);
  // There is no list for this package, which means "not a bundle" and not an error.
  EXPECT_EQ(wshell::bundleTypeOf(root / "usr/bin/app", "other-pkg", root / "info"), std::nullopt);
  // The test binary runs from the build tree.
  EXPECT_EQ(wshell::bundleTypeOfThisProcess("quillmere-erp"), std::nullopt);
}

// The package name is the directory below `/opt/apps`, taken only when `files` follows it and the
// path starts at the root. The last two paths each break one of these conditions and give an empty
// name.
TEST(BundleType, TheStoreLayoutNamesItsPackage) {
  EXPECT_EQ(wshell::storePackageOf("/opt/apps/com.quillmere.erp/files/bin/quillmere-erp"), "com.quillmere.erp");
  EXPECT_EQ(wshell::storePackageOf("/usr/bin/quillmere-erp"), "");
  EXPECT_EQ(wshell::storePackageOf("/opt/apps/com.quillmere.erp/bin/quillmere-erp"), "");
  EXPECT_EQ(wshell::storePackageOf("/home/u/opt/apps/com.quillmere.erp/files/bin/quillmere-erp"), "");
}

}  // namespace
