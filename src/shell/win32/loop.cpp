#include "shell/win32/loop.h"

#include <atomic>
#include <memory>
#include <utility>

#include "shell/core/platform.h"
#include "shell/win32/win32_text.h"

namespace wshell {
namespace win32 {
namespace {

using Task = std::function<void()>;

constexpr UINT kTaskMessage = WM_APP + 1;

// The window dispatchToLoop posts to, while the loop's window lives. The one
// piece of process-wide state of the backend: any thread may post, and
// posting needs the window, as GLib's default context is for the Linux
// edition. A post to a window that is going fails and drops the task, which
// is what a late task for a run that ended should do.
std::atomic<HWND> g_loopWindow{nullptr};

bool postTo(HWND window, Task task) {
  auto owned = std::make_unique<Task>(std::move(task));
  if (window == nullptr || !PostMessageW(window, kTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  owned.release();  // the loop's window owns it now
  return true;
}

}  // namespace

bool registerHelperClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

Result<std::unique_ptr<LoopWindow>> LoopWindow::create(const std::wstring& identifier) {
  if (!registerHelperClass(kLoopWindowClass, &procedure)) return osError(GetLastError());
  std::unique_ptr<LoopWindow> self(new LoopWindow());
  HWND window = CreateWindowExW(0, kLoopWindowClass, identifier.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), self.get());
  if (window == nullptr) return osError(GetLastError());
  self->m_window.reset(window);
  g_loopWindow.store(window);
  return self;
}

LoopWindow::~LoopWindow() {
  HWND window = m_window.get();
  g_loopWindow.compare_exchange_strong(window, nullptr);
  // Tasks still queued are released, not run: the run has ended.
  MSG message;
  while (PeekMessageW(&message, m_window.get(), kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(message.lParam);
  }
  SetWindowLongPtrW(m_window.get(), GWLP_USERDATA, 0);
}

void LoopWindow::post(std::function<void()> task) const { postTo(m_window.get(), std::move(task)); }

LRESULT CALLBACK LoopWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<LoopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kTaskMessage) {
    const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lParam));
    (*task)();
    return 0;
  }
  if (message == kActivateMessage) {
    if (self != nullptr && self->m_activate) self->m_activate();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32

void dispatchToLoop(std::function<void()> task) { win32::postTo(win32::g_loopWindow.load(), std::move(task)); }

}  // namespace wshell
