// The run loop's own window: a message-only window on the loop's thread
// that runs the tasks other threads post to the loop (dispatchToLoop) and
// receives a later launch's request to bring this client forward.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/core/result.h"
#include "shell/win32/win32_handle.h"

namespace wshell::win32 {

// The class of the loop window; its window name is the application's
// identifier, which is how a later launch finds it (single_instance.cpp).
inline constexpr wchar_t kLoopWindowClass[] = L"wshell.loop";
// Posted by a later launch: bring the client forward.
inline constexpr UINT kActivateMessage = WM_APP + 2;

// Registers, once per process, the class `name` of a window that only
// receives messages (the loop's window, the tray icons' window); false when
// the system refuses it.
bool registerHelperClass(const wchar_t* name, WNDPROC procedure);

class LoopWindow {
 public:
  // Created on the loop's thread; from then on until it goes, dispatchToLoop
  // posts to it.
  static Result<std::unique_ptr<LoopWindow>> create(const std::wstring& identifier);
  ~LoopWindow();
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  // Runs whenever a later launch asks for this client (on the loop).
  void onActivate(std::function<void()> activate) { m_activate = std::move(activate); }
  // Runs `task` at the loop's next turn (on the loop's thread).
  void post(std::function<void()> task) const;

 private:
  LoopWindow() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  WindowHandle m_window;
  std::function<void()> m_activate;
};

}  // namespace wshell::win32
