// A console program of the window tests, run in the same Wine prefix as the
// program under test, that looks at its windows through Win32:
//   win32_probe texts TITLE          the texts of the top-level windows titled
//                                    TITLE (front to back: a message box can
//                                    share its owner's title) and of every
//                                    control in them, one per line, UTF-8,
//                                    line breaks as "\n"
//   win32_probe resize TITLE W H     asks that window for an outer size of
//                                    W x H, as a program (or the user's drag)
//                                    may; the window's limits have the last word
//   win32_probe placement TITLE      that window's outer rectangle, the work
//                                    area of its monitor (left top right
//                                    bottom each) and its DPI, on one line
//   win32_probe move TITLE X Y       moves that window's top-left corner to X, Y
//   win32_probe minimize TITLE       minimises and restores it as the title
//   win32_probe restore TITLE        bar's buttons do (WM_SYSCOMMAND), once
//                                    the window has handled it
//   win32_probe state TITLE          "minimized", "maximized" or "normal"
//   win32_probe message HRESULT      the system's text for an HRESULT (hex),
//                                    as the program words a COM failure
//   win32_probe menu-bar TITLE       the height of a one-line menu bar at
//                                    that window's DPI and the desktop
//                                    position of the window's client area,
//                                    just below its bar (Wine lets no other
//                                    process read a window's menu itself)
//   win32_probe popup                "open" while a popup menu shows, else "closed"
//   win32_probe tray-click B X Y     what the notification area sends the
//                                    program's first icon when button B (left,
//                                    right, middle) is let go at X, Y (version 4)
//   win32_probe taskbar-created      the shell's broadcast when it has started anew
// Exit code 1 when no such window exists, 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "shell/win32/win32_text.h"

namespace {

std::wstring textOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void printLine(const std::wstring& text) {
  std::string line;
  for (const char c : wshell::win32::toUtf8(text)) {
    if (c == '\r') continue;
    line += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
  const std::wstring text = textOf(control);
  if (!text.empty()) printLine(text);
  return TRUE;
}

// Prints a top-level window's texts when it has the title at `title`.
BOOL CALLBACK printIfTitled(HWND window, LPARAM title) {
  if (textOf(window) == *reinterpret_cast<const std::wstring*>(title)) {
    printLine(textOf(window));
    EnumChildWindows(window, &printControl, 0);
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  const bool titled = command != L"message" && command != L"popup" && command != L"tray-click" &&
                     command != L"taskbar-created";
  HWND window = titled ? FindWindowW(nullptr, argv[2]) : nullptr;
  if (command == L"texts" && argc == 3) {
    if (window == nullptr) return 1;
    const std::wstring title = argv[2];
    EnumWindows(&printIfTitled, reinterpret_cast<LPARAM>(&title));
    return 0;
  }
  if (command == L"resize" && argc == 5) {
    if (window == nullptr) return 1;
    const int width = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    const int height = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
    return SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
  }
  if (command == L"placement" && argc == 3) {
    if (window == nullptr) return 1;
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %u\n", outer.left, outer.top, outer.right, outer.bottom, work.left,
                work.top, work.right, work.bottom, GetDpiForWindow(window));
    return 0;
  }
  if (command == L"move" && argc == 5) {
    if (window == nullptr) return 1;
    const int x = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    const int y = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
  }
  if ((command == L"minimize" || command == L"restore") && argc == 3) {
    if (window == nullptr) return 1;
    SendMessageW(window, WM_SYSCOMMAND, command == L"minimize" ? SC_MINIMIZE : SC_RESTORE, 0);
    return 0;
  }
  if (command == L"state" && argc == 3) {
    if (window == nullptr) return 1;
    printLine(IsIconic(window) ? L"minimized" : IsZoomed(window) ? L"maximized" : L"normal");
    return 0;
  }
  if (command == L"menu-bar" && argc == 3) {
    if (window == nullptr) return 1;
    POINT client{0, 0};
    ClientToScreen(window, &client);
    std::printf("%d %ld %ld\n", GetSystemMetricsForDpi(SM_CYMENU, GetDpiForWindow(window)), client.x, client.y);
    return 0;
  }
  if (command == L"popup" && argc == 2) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    printLine(popup != nullptr && IsWindowVisible(popup) ? L"open" : L"closed");
    return 0;
  }
  if (command == L"tray-click" && argc == 5) {
    HWND tray = FindWindowW(L"wshell.tray", nullptr);
    if (tray == nullptr) return 1;
    const std::wstring button = argv[2];
    const UINT up = button == L"left" ? WM_LBUTTONUP : button == L"right" ? WM_RBUTTONUP : WM_MBUTTONUP;
    const auto x = static_cast<short>(std::wcstol(argv[3], nullptr, 10));
    const auto y = static_cast<short>(std::wcstol(argv[4], nullptr, 10));
    // The icons' callback message (tray.cpp) with the first icon's number.
    return PostMessageW(tray, WM_APP + 1, MAKEWPARAM(x, y), MAKELPARAM(up, 1)) ? 0 : 1;
  }
  if (command == L"taskbar-created" && argc == 2) {
    return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
  }
  if (command == L"message" && argc == 3) {
    const auto result = static_cast<HRESULT>(std::wcstoul(argv[2], nullptr, 16));
    printLine(wshell::win32::toWide(wshell::win32::comError(result).message).value_or(L""));
    return 0;
  }
  return 2;
}
