// Tray icons in the taskbar's notification area (Shell_NotifyIconW), owned
// by a hidden top-level window of their own that receives their mouse
// notifications. Not a message-only window: the shell broadcasts
// "TaskbarCreated" when it starts again (after explorer ended), which
// message-only windows never get, and every icon is added anew then. The
// icons go with this object (at the end of the run at the latest); only a
// process that is killed leaves its icons behind until the shell notices.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/core/menus.h"
#include "shell/core/result.h"
#include "shell/win32/win32_handle.h"

namespace wshell::win32 {

class NotificationArea {
 public:
  // A click on an icon, at a desktop position in physical pixels; called
  // from the window's procedure.
  using ClickSink = std::function<void(MenuKey tray, MouseButton button, PhysicalPosition position)>;

  explicit NotificationArea(ClickSink clicks) : m_clicks(std::move(clicks)) {}
  ~NotificationArea();
  NotificationArea(const NotificationArea&) = delete;
  NotificationArea& operator=(const NotificationArea&) = delete;

  // Shows `view` as the icon `tray`, adding it the first time; an error
  // when the shell refuses a new icon (no taskbar), and nothing is kept then.
  Result<void> show(MenuKey tray, const TrayView& view);
  void remove(MenuKey tray);
  // The icons' window, which owns their menus; null before the first icon.
  HWND window() const { return m_window.get(); }

 private:
  struct Icon {
    UINT id = 0;
    TrayView view;
    // The picture the shell shows: the view's pixels, or the program's own icon.
    IconHandle owned;
    HICON shown = nullptr;
  };

  Result<void> ensureWindow();
  NOTIFYICONDATAW dataOf(const Icon& icon) const;
  bool add(Icon& icon);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void notified(WPARAM wParam, LPARAM lParam);

  ClickSink m_clicks;
  WindowHandle m_window;
  UINT m_taskbarCreated = 0;
  UINT m_lastId = 0;
  std::map<MenuKey, Icon> m_icons;
};

}  // namespace wshell::win32
