// The argument decoding of every built-in command family (window, webview,
// app, event, path, image, resources), driven through the families as the
// bridge builds them. Each input line is one call, `<family>|<command>
// <arguments>`, from one page; a line `forget` drops that page as a new
// document would. The platform is faked and touches nothing: no window, no
// file read, no decoder run.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "shell/core/families/builtin_families.h"

namespace {

using namespace wshell;

struct FakeWindow final : NativeWindow {
  double scaleFactor() const override { return 1.5; }
  PhysicalPosition innerPosition() const override { return {10, 40}; }
  PhysicalPosition outerPosition() const override { return {10, 10}; }
  PhysicalSize innerSize() const override { return {1200, 800}; }
  PhysicalSize outerSize() const override { return {1200, 830}; }
  bool flag(WindowFlag flag) const override { return flag == WindowFlag::Visible || m_maximized; }
  std::string title() const override { return "标题"; }
  Result<void> setTitle(std::string_view) override { return {}; }
  std::optional<Monitor> currentMonitor() const override { return monitor(); }
  Theme theme() const override { return Theme::Dark; }
  void setMaximized(bool maximized) override { m_maximized = maximized; }
  static Monitor monitor() { return Monitor{"HDMI-1", {0, 0}, {1920, 1080}, {0, 30}, {1920, 1050}, 1.5}; }
  bool m_maximized = false;
};

struct FakeWebview final : NativeWebview {
  std::string windowLabel() const override { return "main"; }
  PhysicalPosition position() const override { return {0, 0}; }
  PhysicalSize size() const override { return {1200, 800}; }
  void toggleDevtools() override {}
};

struct FakeWindows final : NativeWindows {
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  NativeWindow* window(std::string_view label) override { return label == "main" ? &m_window : nullptr; }
  std::vector<std::string> webviewLabels() const override { return {"main"}; }
  NativeWebview* webview(std::string_view label) override { return label == "main" ? &m_webview : nullptr; }
  std::vector<Monitor> monitors() const override {
    return {FakeWindow::monitor(), Monitor{std::nullopt, {1920, -200}, {1280, 1024}, {1920, -200}, {1280, 1024}, 1.0}};
  }
  std::optional<Monitor> primaryMonitor() const override { return FakeWindow::monitor(); }
  Result<PhysicalPosition> cursorPosition() const override { return PhysicalPosition{-5, 700}; }
  FakeWindow m_window;
  FakeWebview m_webview;
};

// Every folder but the runtime one, which this user has not set up.
struct FakeFolders final : KnownFolders {
  std::optional<std::string> find(UserFolder folder) const override {
    if (folder == UserFolder::Runtime) return std::nullopt;
    return "/home/fuzz/folder-" + std::to_string(static_cast<int>(folder));
  }
};

// An image whose size the bytes choose, at most 64 x 64; or the decoder's
// refusal when they are too few.
struct FakeDecoder final : ImageDecoder {
  Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat) const override {
    if (bytes.size() < 10) return fail("the file is cut short");
    const std::uint32_t width = bytes[8] % 64 + 1, height = bytes[9] % 64 + 1;
    return Image(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x7f));
  }
};

struct NullSink final : EventSink {
  void deliver(PageId, const EmittedEvent& event, std::span<const ListenerRef> listeners) override {
    fuzz::check(!listeners.empty(), "an event is delivered only to a page that listens");
    fuzz::check(fuzz::writesCleanly(event.payload), "an event's payload is valid UTF-8");
  }
};

// Shows nothing and accepts everything, so that the fuzzer reaches every
// command of the menu and tray families.
struct NullMenus final : NativeMenus {
  Result<void> setWindowMenu(std::string_view, const MenuView*) override { return {}; }
  Result<void> popup(std::string_view, const MenuView&, std::optional<PhysicalPosition>) override { return {}; }
  Result<void> setTray(MenuKey, const TrayView&) override { return {}; }
  void removeTray(MenuKey) override {}
};

// The "file" is the path's own text, so that the fuzzer reaches the decoding
// of from_path without any file being opened.
Result<std::vector<std::uint8_t>> pathAsFile(const std::string& path) {
  if (path.empty()) return fail("cannot read ``: no such file");
  return std::vector<std::uint8_t>(path.begin(), path.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeWindows windows;
  const FakeFolders folders;
  const FakeDecoder decoder;
  NullSink sink;
  NullMenus menus;
  BuiltinFamilies builtins(BuiltinServices{windows, folders, decoder, sink, menus, pathAsFile},
                           BuiltinSettings{AppInfo{"应用", "1.0.0", "com.example.erp", "deb"}, true});
  const std::vector<CommandFamily*> families = builtins.families();
  const Caller caller{"main", "main", 1};

  for (std::string_view line : fuzz::lines(fuzz::text(data, size))) {
    if (line == "forget") {
      builtins.forgetPage(caller.page);
      continue;
    }
    fuzz::Call call;
    if (!fuzz::readCall(line, call)) continue;
    const auto bar = call.command.find('|');
    if (bar == std::string_view::npos) continue;
    const std::string_view familyName = call.command.substr(0, bar);
    const auto family = std::find_if(families.begin(), families.end(),
                                     [&](CommandFamily* f) { return f->name() == familyName; });
    if (family == families.end()) continue;
    fuzz::checkReply((*family)->invoke(call.command.substr(bar + 1), std::move(call.args), caller));
  }
  // The close request is the one window event whose answer pages decide.
  (void)builtins.forwardWindowEvent("main", event::CloseRequested{});
  return 0;
}
