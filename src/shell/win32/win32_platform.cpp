// The platform on Win32: the message loop on the calling (main) thread, one
// client per user and identifier, the web engine (web_engine.h), and the page
// windows, each a top-level window whose client area is its web view.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/labelled_windows.h"
#include "shell/core/platform.h"
#include "shell/win32/loop_window.h"
#include "shell/win32/page_window.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_windowing.h"

namespace wshell {
namespace win32 {
namespace {

// Menu bars, popup menus and tray icons are not built on Windows yet: every
// request that would show one is refused with this text, so that a page
// learns it at once; removing what was never shown succeeds.
constexpr std::string_view kNoMenus = "menus and tray icons are not available in the Windows edition";

class Win32NativeMenus final : public NativeMenus {
 public:
  Result<void> setWindowMenu(std::string_view, const MenuView* menu) override {
    if (menu == nullptr) return {};
    return fail(std::string(kNoMenus));
  }
  Result<void> popup(std::string_view, const MenuView&, std::optional<PhysicalPosition>) override {
    return fail(std::string(kNoMenus));
  }
  Result<void> setTray(MenuKey, const TrayView&) override { return fail(std::string(kNoMenus)); }
  void removeTray(MenuKey) override {}
};

class Win32Platform final : public Platform {
 public:
  Win32Platform(PlatformHost& host, const std::wstring& identifier)
      : m_host(host), m_identifier(identifier), m_instance(identifier), m_nativeWindows(m_windows.all()) {}

  ~Win32Platform() override {
    if (m_loop) m_loop->onActivate({});
    // Windows go before the engine they use, and send no window event as they go.
    m_windows.clear();
  }

  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Before the engine touches the data folder: a second launch only brings
  // the first one's window forward.
  bool handOverIfSecond() {
    if (!m_instance.isSecond()) return false;
    m_instance.activateFirst();
    m_handedOver = true;
    return true;
  }

  // The loop's window (which a later launch looks for) and the engine.
  Result<void> start(const PlatformSettings& settings) {
    auto loop = LoopWindow::create(m_identifier);
    if (!loop) return loop.error();
    m_loop = std::move(*loop);
    m_loop->onActivate([this] { m_host.activated(); });
    m_engine = makeWebEngine({.identifier = settings.identifier,
                              .frontendUrl = settings.frontendUrl,
                              .trustedCertificatePem = settings.trustedCertificatePem},
                             m_host);
    return {};
  }

  bool handedOver() const override { return m_handedOver; }

  void addPageScript(std::string source) override { m_engine->addPageScript(std::move(source)); }

  Result<void> createWindow(const WindowRecord& record, const Url& page, const IconImage& icon) override {
    auto window = PageWindow::create(record, page, icon, *m_engine, [this](PageWindow& source, const WindowEvent& event) {
      onWindowEvent(source, event);
    });
    if (!window) return window.error();
    m_windows.add(std::move(*window));
    return {};
  }

  void closeWindow(std::string_view label) override {
    if (PageWindow* window = m_windows.find(label)) window->close();
  }

  void presentWindow(std::string_view label) override {
    if (PageWindow* window = m_windows.find(label)) window->present();
  }

  NativeWindows& windows() override { return m_nativeWindows; }
  NativeMenus& menus() override { return m_menus; }

  void evaluate(PageId page, const std::string& script) override {
    for (const auto& window : m_windows.all()) {
      if (WebView* view = window->webview()) view->evaluate(page, script);
    }
  }

  void runLoop(std::function<void()> ready) override {
    m_loop->post(std::move(ready));
    MSG message;
    // 0: WM_QUIT (quitLoop); -1: the call failed, which ends the loop too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void quitLoop() override { PostQuitMessage(0); }

 private:
  void onWindowEvent(PageWindow& window, const WindowEvent& event) {
    m_host.windowEvent(window.label(), event);
    if (std::holds_alternative<event::Destroyed>(event)) m_windows.retire(window);
  }

  PlatformHost& m_host;
  std::wstring m_identifier;
  SingleInstance m_instance;
  std::unique_ptr<LoopWindow> m_loop;
  bool m_handedOver = false;
  std::unique_ptr<WebEngine> m_engine;
  KeptWindows<PageWindow> m_windows;
  Win32NativeWindows m_nativeWindows;
  Win32NativeMenus m_menus;
};

// Per-monitor awareness (v2), set at run time before the first window: the
// record's sizes are logical pixels times the scale of the window's monitor,
// and the web view renders sharp at that scale. Without it the system would
// report 96 DPI everywhere and stretch the window's bitmap on a scaled
// monitor (a blurred page). Set here rather than in the manifest so that the
// choice sits with the code that depends on it; a system that refuses it
// (already set, or too old) leaves the process as it is.
void becomeDpiAware() { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }

}  // namespace
}  // namespace win32

Result<std::unique_ptr<Platform>> startPlatform(const PlatformSettings& settings, PlatformHost& host) {
  win32::becomeDpiAware();
  const std::optional<std::wstring> identifier = win32::toWide(settings.identifier);
  if (!identifier) return fail("the application identifier is not valid UTF-8 text");
  auto platform = std::make_unique<win32::Win32Platform>(host, *identifier);
  if (!platform->handOverIfSecond()) {
    if (auto started = platform->start(settings); !started) return started.error();
  }
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace wshell
