/*
 * Reads a page window's state, the application theme, the monitors and the pointer from Win32,
 * with nothing cached between calls. The window view holds a plain pointer to its page window and
 * must not be used after that window is gone; its methods that need a handle fetch it each time
 * and fall back to zeros, false or no monitor when it is null. The desktop functions at the end
 * sit in the outer namespace and share monitorOf with the view, so a monitor is described the same
 * way whichever route leads to it.
 */
#include "shell/win32/windowing.h"

#include <algorithm>

#include <shellscalingapi.h>

#include "shell/core/desktop.h"

#include "shell/win32/page_window.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// The difference is held at zero or above while still signed, since a negative value cast to
// unsigned would become a huge size.
PhysicalSize sizeOf(const RECT& rect) {
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

PhysicalPosition originOf(const RECT& rect) { return PhysicalPosition{rect.left, rect.top}; }

std::optional<Monitor> monitorOf(HMONITOR handle) {
  if (handle == nullptr) return std::nullopt;
  MONITORINFOEXW info{};
  // Must be set before the call: the size is how the system knows that there is room for the
  // device name.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return std::nullopt;
  UINT dpiX = USER_DEFAULT_SCREEN_DPI;
  UINT dpiY = USER_DEFAULT_SCREEN_DPI;
  // A failed query falls back to 96 DPI, so the monitor is kept with a scale of 1.0.
  if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = USER_DEFAULT_SCREEN_DPI;
  Monitor monitor;
  // The display device's name ("\\.\DISPLAY1").
  if (info.szDevice[0] != L'\0') monitor.name = toUtf8(info.szDevice);
  monitor.position = originOf(info.rcMonitor);
  monitor.size = sizeOf(info.rcMonitor);
  monitor.workAreaPosition = originOf(info.rcWork);
  monitor.workAreaSize = sizeOf(info.rcWork);
  // 120 DPI gives 120 / 96 = 1.25.
  monitor.scaleFactor = static_cast<double>(dpiX) / USER_DEFAULT_SCREEN_DPI;
  return monitor;
}

// Called once per monitor, with the address of the result vector as its last argument. TRUE asks
// for the next monitor, so one that cannot be read does not cut the list short.
BOOL CALLBACK collectMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  if (auto monitor = monitorOf(handle)) reinterpret_cast<std::vector<Monitor>*>(list)->push_back(*monitor);
  return TRUE;
}

}  // namespace

Theme systemTheme() {
  // 0 when the user chose the dark mode for applications; unset is light.
  DWORD light = 1;
  DWORD size = sizeof light;
  // The result is not checked: if the value is missing or is not a DWORD, the call fails and the
  // preset 1 stands, which means light.
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0 ? Theme::Dark : Theme::Light;
}

// --- Win32NativeWindow ---

double Win32NativeWindow::scaleFactor() const { return m_page->scaleFactor(); }

std::string Win32NativeWindow::title() const { return m_page->title(); }

Result<void> Win32NativeWindow::setTitle(std::string_view title) { return m_page->setTitle(title); }

PhysicalPosition Win32NativeWindow::innerPosition() const {
  // Starts as (0, 0) in client coordinates and is converted in place to the screen position of
  // that point.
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
    // Both bits of WS_CAPTION must be set; WS_BORDER, one of the two, can be present without a
    // title bar.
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
  // Null when the window lies outside every monitor, and monitorOf then gives nothing.
  return monitorOf(MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
}

void Win32NativeWindow::setMaximized(bool maximized) {
  // Passing false restores a minimised window as well as a maximised one.
  if (HWND window = m_page->handle()) ShowWindow(window, maximized ? SW_MAXIMIZE : SW_RESTORE);
}

}  // namespace wshell::win32

// --- The desktop ---

namespace wshell {

using win32::monitorOf;

std::vector<Monitor> desktopMonitors() {
  std::vector<Monitor> monitors;
  // The callback runs within this call, so the local vector outlives its use. With neither a
  // device context nor a clipping rectangle, the whole desktop is covered.
  EnumDisplayMonitors(nullptr, nullptr, &win32::collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<Monitor> primaryDesktopMonitor() {
  // The primary monitor is the one whose top-left corner is the desktop's origin.
  return monitorOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Result<PhysicalPosition> pointerPosition() {
  POINT cursor{};
  // The namespace is spelled out to reach the overload that looks up the system's message from the
  // code alone. GetLastError comes directly after the failed call so that its code is still the
  // current one.
  if (!GetCursorPos(&cursor)) return win32::osError(GetLastError());
  // Either coordinate can be negative, on a monitor to the left of the primary one or above it.
  return PhysicalPosition{cursor.x, cursor.y};
}

}  // namespace wshell
