/*
 * Answers questions about page windows, their web views, the monitors and the pointer by asking
 * Win32 afresh at each call. A label is looked up in the run's list, and the window found is
 * wrapped in a view that holds a plain pointer to it, so a view may be used only while that window
 * lives. The view methods here that need a window handle fetch it each time, and a null handle
 * gives zeros, false or no monitor instead of an error. Monitors reached by enumeration, by window
 * or by point all go through monitorOf.
 */
#include "shell/win32/win32_windowing.h"

#include <algorithm>

#include <shellscalingapi.h>

#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// Clamped at zero before the unsigned cast: a width of -1 would otherwise become 4294967295.
PhysicalSize sizeOf(const RECT& rect) {
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

PhysicalPosition originOf(const RECT& rect) { return PhysicalPosition{rect.left, rect.top}; }

std::optional<Monitor> monitorOf(HMONITOR handle) {
  if (handle == nullptr) return std::nullopt;
  MONITORINFOEXW info{};
  // The system tells from cbSize that this is the longer structure with the device name, and
  // refuses the call if it is not set.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return std::nullopt;
  UINT dpiX = USER_DEFAULT_SCREEN_DPI;
  UINT dpiY = USER_DEFAULT_SCREEN_DPI;
  // When the DPI cannot be read the monitor is still reported, at a scale of 1.0.
  if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = USER_DEFAULT_SCREEN_DPI;
  Monitor monitor;
  // The display device's name ("\\.\DISPLAY1").
  if (info.szDevice[0] != L'\0') monitor.name = toUtf8(info.szDevice);
  monitor.position = originOf(info.rcMonitor);
  monitor.size = sizeOf(info.rcMonitor);
  monitor.workAreaPosition = originOf(info.rcWork);
  monitor.workAreaSize = sizeOf(info.rcWork);
  // 144 DPI gives 144 / 96 = 1.5. One axis is enough, as Windows reports the same value for both.
  monitor.scaleFactor = static_cast<double>(dpiX) / USER_DEFAULT_SCREEN_DPI;
  return monitor;
}

// The last argument carries the address of the caller's vector. A monitor that cannot be read is
// skipped, and TRUE is returned even then because FALSE would end the enumeration.
BOOL CALLBACK collectMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  if (auto monitor = monitorOf(handle)) reinterpret_cast<std::vector<Monitor>*>(list)->push_back(*monitor);
  return TRUE;
}

}  // namespace

// --- Win32NativeWindow ---

PhysicalPosition Win32NativeWindow::innerPosition() const {
  // The client area's own corner, converted in place to screen coordinates; without a handle it
  // stays (0, 0).
  POINT origin{0, 0};
  if (HWND window = m_page->handle()) ClientToScreen(window, &origin);
  return PhysicalPosition{origin.x, origin.y};
}

PhysicalPosition Win32NativeWindow::outerPosition() const {
  RECT frame{};
  if (HWND window = m_page->handle()) GetWindowRect(window, &frame);
  return originOf(frame);
}

PhysicalSize Win32NativeWindow::innerSize() const {
  RECT client{};
  if (HWND window = m_page->handle()) GetClientRect(window, &client);
  return sizeOf(client);
}

PhysicalSize Win32NativeWindow::outerSize() const {
  RECT frame{};
  if (HWND window = m_page->handle()) GetWindowRect(window, &frame);
  return sizeOf(frame);
}

bool Win32NativeWindow::flag(WindowFlag flag) const {
  HWND window = m_page->handle();
  if (window == nullptr) return false;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  switch (flag) {
    // The shell never makes a window full-screen: a maximised one has a frame.
    case WindowFlag::Fullscreen: return false;
    case WindowFlag::Minimized: return IsIconic(window) != FALSE;
    case WindowFlag::Maximized: return IsZoomed(window) != FALSE;
    case WindowFlag::Focused: return GetForegroundWindow() == window;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a test for non-zero would also
    // accept a window with only a thin border.
    case WindowFlag::Decorated: return (style & WS_CAPTION) == WS_CAPTION;
    case WindowFlag::Resizable: return (style & WS_THICKFRAME) != 0;
    case WindowFlag::Maximizable: return (style & WS_MAXIMIZEBOX) != 0;
    case WindowFlag::Minimizable: return (style & WS_MINIMIZEBOX) != 0;
    case WindowFlag::Closable: return (style & WS_SYSMENU) != 0;
    case WindowFlag::Visible: return IsWindowVisible(window) != FALSE;
    case WindowFlag::Enabled: return IsWindowEnabled(window) != FALSE;
    case WindowFlag::AlwaysOnTop: return (extended & WS_EX_TOPMOST) != 0;
  }
  return false;
}

std::optional<Monitor> Win32NativeWindow::currentMonitor() const {
  HWND window = m_page->handle();
  if (window == nullptr) return std::nullopt;
  // A window that touches no monitor gives a null handle here, which monitorOf turns into nothing;
  // the nearest monitor is not put in its place.
  return monitorOf(MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
}

void Win32NativeWindow::setMaximized(bool maximized) {
  // SW_RESTORE also brings back a minimised window, so passing false acts on more than a maximised
  // one.
  if (HWND window = m_page->handle()) ShowWindow(window, maximized ? SW_MAXIMIZE : SW_RESTORE);
}

// --- Win32NativeWebview ---

PhysicalSize Win32NativeWebview::size() const {
  RECT client{};
  if (HWND window = m_page->handle()) GetClientRect(window, &client);
  return sizeOf(client);
}

void Win32NativeWebview::toggleDevtools() {
  if (WebView* view = m_page->webview()) view->toggleDevtools();
}

// --- Win32NativeWindows ---

PageWindow* Win32NativeWindows::find(std::string_view label) const {
  return labelled(m_windows, label);
}

std::vector<std::string> Win32NativeWindows::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& page : m_windows) labels.push_back(page->label());
  return labels;
}

NativeWindow* Win32NativeWindows::window(std::string_view label) {
  PageWindow* page = find(label);
  if (page == nullptr) return nullptr;
  // Assigning over an existing entry points the view at the window that bears the label now, in
  // case an earlier one had the same label. Map entries do not move, so the returned pointer stays
  // valid when views for other labels are added.
  return &m_windowViews.insert_or_assign(std::string(label), Win32NativeWindow(*page)).first->second;
}

std::vector<std::string> Win32NativeWindows::webviewLabels() const {
  std::vector<std::string> labels;
  for (const auto& page : m_windows) labels.push_back(page->webviewLabel());
  return labels;
}

NativeWebview* Win32NativeWindows::webview(std::string_view label) {
  // A web view bears its window's label.
  PageWindow* page = find(label);
  if (page == nullptr) return nullptr;
  // Replaced at each request for the same reason as in window().
  return &m_webviewViews.insert_or_assign(std::string(label), Win32NativeWebview(*page)).first->second;
}

std::vector<Monitor> Win32NativeWindows::monitors() const {
  std::vector<Monitor> monitors;
  // The enumeration finishes before the call returns, so the address of a local vector can be
  // handed to the callback.
  EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<Monitor> Win32NativeWindows::primaryMonitor() const {
  // The primary monitor is the one whose top-left corner is the desktop's origin.
  return monitorOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Result<PhysicalPosition> Win32NativeWindows::cursorPosition() const {
  POINT cursor{};
  // The error code is read straight after the failure, before another system call can overwrite
  // it.
  if (!GetCursorPos(&cursor)) return osError(GetLastError());
  return PhysicalPosition{cursor.x, cursor.y};
}

}  // namespace wshell::win32
