// Menus and tray icons on Win32. A MenuView becomes a Win32 menu each time
// it changes (menus are small, and a fresh build never disagrees with the
// model): a window's menu bar (SetMenu: the system takes the bar out of the
// client area, which the web view fills, so the web view shrinks by exactly
// the bar), a popup menu (TrackPopupMenuEx), or the menu of a tray icon
// (tray.h). Each built menu numbers its items' commands itself and keeps
// what each runs beside it.
//
// A chosen item, whether from the bar, a popup or an accelerator, reaches
// the core at the loop's next turn, never inside the system's or the
// engine's own handler: the core answers by rebuilding the menu, and
// WebView2 runs its key event while its browser process waits for the
// answer. Predefined items act here, on the window whose menu holds them.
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

#include "shell/core/menus.h"
#include "shell/core/platform.h"
#include "shell/win32/page_window.h"
#include "shell/win32/tray.h"

namespace wshell::win32 {

class Win32NativeMenus final : public NativeMenus {
 public:
  // The run's live page windows, in the order they were made.
  using PageWindows = std::function<std::vector<PageWindow*>()>;
  // `host` must outlive this.
  Win32NativeMenus(PageWindows windows, PlatformHost& host);
  ~Win32NativeMenus() override;
  Win32NativeMenus(const Win32NativeMenus&) = delete;
  Win32NativeMenus& operator=(const Win32NativeMenus&) = delete;

  // The name the About item shows.
  void setApplicationName(std::string name) { m_applicationName = std::move(name); }

  Result<void> setWindowMenu(std::string_view label, const MenuView* menu) override;
  Result<void> popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) override;
  Result<void> setTray(MenuKey tray, const TrayView& view) override;
  void removeTray(MenuKey tray) override;

  using Choice = MenuChoice;
  // Runs `choice` at the loop's next turn, while these menus live.
  void chooseSoon(const Choice& choice);

 private:
  PageWindow* find(std::string_view label) const;
  // Opens `menu` at `at` (desktop pixels) over `owner` and waits until it
  // closes; then runs the chosen item, if any.
  void track(const MenuView& menu, const std::string& label, HWND owner, POINT at);
  void onTrayClick(MenuKey tray, MouseButton button, PhysicalPosition position);
  void choose(const Choice& choice);
  void runPredefined(PredefinedItem item, PageWindow* window);

  PageWindows m_windows;
  PlatformHost& m_host;
  std::string m_applicationName;
  // Work dispatched to the loop holds this weakly: after the menus go, it does nothing.
  std::shared_ptr<Win32NativeMenus*> m_alive = std::make_shared<Win32NativeMenus*>(this);
  NotificationArea m_tray;
};

}  // namespace wshell::win32
