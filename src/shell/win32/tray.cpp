#include "shell/win32/tray.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "shell/win32/icon_image.h"
#include "shell/win32/loop.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

constexpr wchar_t kTrayWindowClass[] = L"wshell.tray";
// The icons' notifications, to their window.
constexpr UINT kNotifyMessage = WM_APP + 1;

// The text into a fixed field of the shell's, cut to fit.
template <std::size_t N>
void copyInto(wchar_t (&field)[N], const std::string& text) {
  const std::wstring wide = toWide(text).value_or(L"");
  const std::size_t length = std::min(wide.size(), N - 1);
  std::copy_n(wide.data(), length, field);
  field[length] = L'\0';
}

std::optional<MouseButton> buttonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONUP: return MouseButton::Left;
    case WM_RBUTTONUP: return MouseButton::Right;
    case WM_MBUTTONUP: return MouseButton::Middle;
    default: return std::nullopt;
  }
}

}  // namespace

NotificationArea::~NotificationArea() {
  for (auto& [key, icon] : m_icons) {
    NOTIFYICONDATAW data = dataOf(icon);
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (m_window) SetWindowLongPtrW(m_window.get(), GWLP_USERDATA, 0);
}

Result<void> NotificationArea::ensureWindow() {
  if (m_window) return {};
  if (!registerHelperClass(kTrayWindowClass, &procedure)) return osError(GetLastError());
  // Never shown; top-level (no parent, not HWND_MESSAGE) for the broadcast.
  HWND window = CreateWindowExW(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return osError(GetLastError());
  m_window.reset(window);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  return {};
}

NOTIFYICONDATAW NotificationArea::dataOf(const Icon& icon) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = m_window.get();
  data.uID = icon.id;
  // NIF_SHOWTIP: the shell's own tooltip, which version 4 leaves to the
  // program otherwise.
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_SHOWTIP;
  data.uCallbackMessage = kNotifyMessage;
  data.hIcon = icon.shown;
  copyInto(data.szTip, icon.view.tooltip);
  data.dwState = icon.view.visible ? 0 : NIS_HIDDEN;
  data.dwStateMask = NIS_HIDDEN;
  return data;
}

bool NotificationArea::add(Icon& icon) {
  NOTIFYICONDATAW data = dataOf(icon);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // Version 4: the click's position comes with it, in physical pixels. A
  // shell without it sends the older form, which notified() reads too.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

Result<void> NotificationArea::show(MenuKey tray, const TrayView& view) {
  TRY(ensureWindow());
  const auto found = m_icons.find(tray);
  Icon next;
  next.id = found == m_icons.end() ? ++m_lastId : found->second.id;
  next.view = view;
  if (found != m_icons.end() && found->second.view.icon == view.icon) {
    next.owned = std::move(found->second.owned);
    next.shown = found->second.shown;
  } else if (view.icon) {
    next.owned = TRY(iconFromRgba(view.icon->rgba, view.icon->width, view.icon->height));
    next.shown = next.owned.get();
  } else {
    // No picture of the page's: the program's own icon (its resource 32512),
    // which the system shares and never frees.
    next.shown = LoadIconW(GetModuleHandleW(nullptr), IDI_APPLICATION);
  }
  if (found == m_icons.end()) {
    if (!add(next)) return fail("cannot show a tray icon: the taskbar refused it");
    m_icons.emplace(tray, std::move(next));
    return {};
  }
  NOTIFYICONDATAW data = dataOf(next);
  // A refusal leaves the old picture, or none while the shell is away;
  // TaskbarCreated brings the icon back as it is now.
  Shell_NotifyIconW(NIM_MODIFY, &data);
  found->second = std::move(next);
  return {};
}

void NotificationArea::remove(MenuKey tray) {
  const auto found = m_icons.find(tray);
  if (found == m_icons.end()) return;
  NOTIFYICONDATAW data = dataOf(found->second);
  Shell_NotifyIconW(NIM_DELETE, &data);
  m_icons.erase(found);
}

void NotificationArea::notified(WPARAM wParam, LPARAM lParam) {
  // Version 4: the event and the icon in lParam, the position in wParam;
  // before it, the icon in wParam and the event alone in lParam, and the
  // position is the pointer's. Icons are numbered from 1, so the forms
  // differ in lParam's high word.
  const bool version4 = HIWORD(lParam) != 0;
  const UINT event = version4 ? LOWORD(lParam) : static_cast<UINT>(lParam);
  const UINT id = version4 ? HIWORD(lParam) : static_cast<UINT>(wParam);
  const std::optional<MouseButton> button = buttonOf(event);
  if (!button) return;
  const auto icon = std::find_if(m_icons.begin(), m_icons.end(), [&](const auto& e) { return e.second.id == id; });
  if (icon == m_icons.end()) return;
  POINT at{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
  if (!version4) GetCursorPos(&at);
  m_clicks(icon->first, *button, PhysicalPosition{at.x, at.y});
}

LRESULT CALLBACK NotificationArea::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<NotificationArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == kNotifyMessage) {
      self->notified(wParam, lParam);
      return 0;
    }
    if (message == self->m_taskbarCreated && message != 0) {
      // The shell started anew and knows no icon. Each is deleted first, in
      // case it was only told so and still shows it.
      for (auto& [key, icon] : self->m_icons) {
        NOTIFYICONDATAW data = self->dataOf(icon);
        Shell_NotifyIconW(NIM_DELETE, &data);
        self->add(icon);
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace wshell::win32
