// The platform on Win32: the base (platform_base.h) completed with the
// message loop on the calling (main) thread, one client per user and
// identifier, the web engine (web_engine.h), and the page windows, each a
// top-level window whose client area is its web view.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/platform_base.h"
#include "shell/win32/loop.h"
#include "shell/win32/menus.h"
#include "shell/win32/page_window.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/windowing.h"

namespace wshell {
namespace win32 {
namespace {

// The base's hooks on Win32.
class Win32Platform final : public PlatformBase {
 public:
  Win32Platform(PlatformHost& host, const std::wstring& identifier)
      : PlatformBase(host),
        m_identifier(identifier),
        m_instance(identifier),
        m_menus([this] { return pageWindows(); }, host) {}

  ~Win32Platform() override {
    if (m_loop) m_loop->onActivate({});
    releaseWindows();
  }

  NativeMenus& menus() override { return m_menus; }

 private:
  InstanceLock& instanceLockImpl() override { return m_instance; }

  // The loop's window (which a later launch looks for) and the engine.
  Result<void> startImpl(const PlatformSettings& settings) override {
    m_loop = TRY(LoopWindow::create(m_identifier));
    m_loop->onActivate([this] { host().activated(); });
    m_menus.setApplicationName(settings.displayName.value_or(settings.identifier));
    m_engine = makeWebEngine({.identifier = settings.identifier,
                              .frontendUrl = settings.frontendUrl,
                              .trustedCertificatePem = settings.trustedCertificatePem,
                              .product = settings.displayName.value_or(settings.identifier),
                              .version = settings.version},
                             host());
    return {};
  }

  void addPageScriptImpl(std::string source) override { m_engine->addPageScript(std::move(source)); }

  Result<std::unique_ptr<BackendWindow>> makeWindowImpl(const WindowRecord& record, const Url& page,
                                                        const IconImage& icon, WindowEventSink sink) override {
    return makeBackendWindow<PageWindow>(record, page, icon, *m_engine, std::move(sink));
  }

  void runLoopImpl(std::function<void()> ready) override {
    m_loop->post(std::move(ready));
    MSG message;
    // 0: WM_QUIT (quitLoop); -1: the call failed, which ends the loop too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void quitLoopImpl() override { PostQuitMessage(0); }

  std::vector<PageWindow*> pageWindows() const {
    std::vector<PageWindow*> windows;
    for (BackendWindow* window : liveWindows()) windows.push_back(static_cast<PageWindow*>(window));
    return windows;
  }

  std::wstring m_identifier;
  SingleInstance m_instance;
  std::unique_ptr<LoopWindow> m_loop;
  std::unique_ptr<WebEngine> m_engine;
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
  TRY(platform->start(settings));
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace wshell
