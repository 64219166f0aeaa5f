// Menus and tray icons on Win32. A MenuView becomes a Win32 menu each time
// it changes (menus are small, and a fresh build never disagrees with the
// model): a window's menu bar (SetMenu: the system takes the bar out of the
// client area, which the web view fills, so the web view shrinks by exactly
// the bar), a popup menu (TrackPopupMenuEx), or the menu of a tray icon
// (tray.h). Each built menu numbers its items' commands itself and keeps
// what each runs beside it.
//
// What a chosen item, whether from the bar, a popup or an accelerator, or a
// click on a tray icon does is the core's (menus_base.h), told at the loop's
// next turn, never inside the system's or the engine's own handler: the core
// answers by rebuilding the menu, and WebView2 runs its key event while its
// browser process waits for the answer. Here the predefined actions are
// carried out on a window.
//
// Accelerators: WebView2's window belongs to its browser process, which
// takes the keyboard while the page has the focus, so an accelerator table
// translated in this loop would never see those keys. The engine hands each
// key of its AcceleratorKeyPressed event to the page window first
// (kViewKeyMessage), and the window its own key messages too; the bar
// matches both against its items' accelerators (MenuBar::keyDown).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/menus_base.h"
#include "shell/core/platform.h"
#include "shell/win32/page_window.h"
#include "shell/win32/tray.h"

namespace wshell::win32 {

class Win32NativeMenus final : public MenusBase {
 public:
  // The run's live page windows, in the order they were made.
  using PageWindows = std::function<std::vector<PageWindow*>()>;
  // `host` must outlive this.
  Win32NativeMenus(PageWindows windows, PlatformHost& host);
  ~Win32NativeMenus() override = default;
  Win32NativeMenus(const Win32NativeMenus&) = delete;
  Win32NativeMenus& operator=(const Win32NativeMenus&) = delete;

  // The name the About item shows.
  void setApplicationName(std::string name) { m_applicationName = std::move(name); }

 private:
  // The windows (those with a native window), and what acts on one.
  std::vector<std::string> windowLabelsImpl() const override;
  PageWindow* find(std::string_view label) const;
  void runImpl(WindowAction action, std::string_view label) override;

  // Menus: a window's bar, and popups over a window or the tray icons' window.
  Result<void> setWindowMenuImpl(std::string_view label, const MenuView* menu) override;
  Result<void> popupImpl(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) override;
  void trayMenuImpl(MenuKey tray, const MenuView& menu, PhysicalPosition at) override;
  // Opens `menu` at `at` (desktop pixels) over `owner` and waits until it
  // closes; then runs the chosen item, if any.
  void track(const MenuView& menu, const std::string& label, HWND owner, POINT at);

  // The tray icons in the notification area.
  Result<void> setTrayImpl(MenuKey tray, const TrayView& view) override;
  void removeTrayImpl(MenuKey tray) override;

  PageWindows m_windows;
  std::string m_applicationName;
  // Popups opened at the loop's next turn hold this weakly: after the menus go, they open nothing.
  std::shared_ptr<Win32NativeMenus*> m_alive = std::make_shared<Win32NativeMenus*>(this);
  NotificationArea m_tray;
};

}  // namespace wshell::win32
