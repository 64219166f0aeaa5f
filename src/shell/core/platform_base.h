// The half of the backend contract (platform.h) that is the same on every
// platform, written once: the list of page windows in the order they were
// made, the hand-over to a running instance, creating, closing, presenting
// and evaluating by label, the events of every window forwarded to the host
// (sizes, positions and themes only when they changed) and a destroyed
// window released on a later turn of the loop, and the windows as the window
// commands see them. A backend derives from PlatformBase and completes it
// with the hooks below (the `*Impl` members): its loop, its native window
// with a web view, its single-instance lock and its engine; what its toolkit
// tells of monitors and the pointer it defines as desktop.h declares. Every
// member runs on the loop's thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/labelled_windows.h"
#include "shell/core/platform.h"
#include "shell/core/user_services.h"

namespace wshell {

// A backend's page window as the base keeps it: a native window whose client
// area is one web view bearing the window's label, so that the window is
// its web view as the webview commands see it.
class BackendWindow : public NativeWebview {
 public:
  virtual const std::string& label() const = 0;
  std::string windowLabel() const final { return label(); }
  // The window as the window commands see it; it lives as long as the window.
  virtual NativeWindow& nativeWindow() = 0;
  // Destroys the native window; its Destroyed event follows at once.
  virtual void close() = 0;
  // Brings the window to the front of the desktop.
  virtual void present() = 0;
  // Runs `script` in the top document of the web view if it still shows `page`.
  virtual void evaluate(PageId page, const std::string& script) = 0;
};

// One client per user and identifier: whether another launch runs, and
// asking it to bring its window forward.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  virtual bool isSecond() const = 0;
  virtual void activateFirst() = 0;
  // Another launch holds the lock but did not answer when this one asked
  // (stopped, or hung): neither hands over to it nor runs beside it. A lock
  // that cannot tell (the holder's answer is never asked for) keeps these.
  virtual bool firstSilent() const { return false; }
  // Tells the user `text`, and returns once they have read it.
  virtual void tellFirstSilent(const FailureText& /*text*/) {}
};

// What a launch says when the client already runs but does not answer.
inline constexpr FailureText kFirstSilentText{
    "程序已在运行，但没有响应。请等待它恢复，或结束它后重新启动。",
    "The program is already running but not responding. Wait for it to recover, or end it and start again."};

// A backend's page window of type `Window`, made by its
// `Window::create(record, page, icon, engine, sink)` whose sink also names
// the window, as the base takes it.
template <class Window, class Engine>
Result<std::unique_ptr<BackendWindow>> makeBackendWindow(const WindowRecord& record, const Url& page,
                                                         const IconImage& icon, Engine& engine,
                                                         WindowEventSink sink) {
  auto window = TRY(Window::create(record, page, icon, engine,
                                   [sink = std::move(sink)](Window&, const WindowEvent& event) { sink(event); }));
  return std::unique_ptr<BackendWindow>(std::move(window));
}

class PlatformBase : public Platform {
 public:
  ~PlatformBase() override;
  PlatformBase(const PlatformBase&) = delete;
  PlatformBase& operator=(const PlatformBase&) = delete;

  bool handedOver() const final { return m_handedOver; }
  void addPageScript(std::string source) final { addPageScriptImpl(std::move(source)); }
  Result<void> createWindow(const WindowRecord& record, const Url& page, const IconImage& icon) final;
  void closeWindow(std::string_view label) final;
  void presentWindow(std::string_view label) final;
  NativeWindows& windows() final;
  void evaluate(PageId page, const std::string& script) final;
  void runLoop(std::function<void()> ready) final { runLoopImpl(std::move(ready)); }
  void quitLoop() final { quitLoopImpl(); }

  // What a backend's startPlatform calls once its toolkit is open: another
  // launch that runs is asked to come forward and this one hands over,
  // before anything touches the browsing data; one that runs but does not
  // answer is reported to the user, and this one fails without touching
  // them either; otherwise the backend starts its engine (startImpl).
  Result<void> start(const PlatformSettings& settings);

 protected:
  explicit PlatformBase(PlatformHost& host);

  PlatformHost& host() const { return m_host; }

  // Windows go before what they use (the engine): the backend's destructor
  // calls this first. They send no event as they go.
  void releaseWindows();

  // The live windows in the order they were made, and one by label.
  std::vector<BackendWindow*> liveWindows() const;
  BackendWindow* findWindow(std::string_view label) const;

  // --- The hooks a backend completes the base with ---

  // The lock that keeps one client per user and identifier.
  virtual InstanceLock& instanceLockImpl() = 0;
  // The engine and whatever else a run needs beyond the toolkit.
  virtual Result<void> startImpl(const PlatformSettings& settings) = 0;
  virtual void addPageScriptImpl(std::string source) = 0;
  // A page window from its record showing `page`, focused, that reports
  // every event to `sink` (from its creation on, `Destroyed` last). A window
  // that cannot be made leaves nothing behind and reports nothing.
  virtual Result<std::unique_ptr<BackendWindow>> makeWindowImpl(const WindowRecord& record, const Url& page,
                                                                const IconImage& icon, WindowEventSink sink) = 0;
  // Runs the loop on the calling thread, `ready` first, until quitLoopImpl().
  virtual void runLoopImpl(std::function<void()> ready) = 0;
  virtual void quitLoopImpl() = 0;

 private:
  // A window with what its events were last: the change filter's memory.
  struct Kept {
    std::string name;
    std::unique_ptr<BackendWindow> window;
    std::optional<PhysicalSize> size;
    std::optional<PhysicalPosition> position;
    std::optional<Theme> theme;
    const std::string& label() const { return name; }
  };
  class Windows;

  void onWindowEvent(Kept& kept, const WindowEvent& event);

  PlatformHost& m_host;
  bool m_handedOver = false;
  KeptWindows<Kept> m_windows;
  std::unique_ptr<Windows> m_nativeWindows;
};

}  // namespace wshell
