// Menus and tray icons on GTK: a MenuView becomes GTK menu items each time
// it changes (menus are small, and a fresh build never disagrees with the
// model), shown as a window's menu bar with its accelerators, as a popup
// menu, or as the menu of a tray icon (tray.h). What a chosen item or a
// click on a tray icon does is the core's (menus_base.h); here the
// predefined actions are carried out on a window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/menus_base.h"
#include "shell/core/platform.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/tray.h"

namespace wshell::gtk {

class GtkNativeMenus final : public MenusBase {
 public:
  // The run's live page windows, in the order they were made.
  using PageWindows = std::function<std::vector<PageWindow*>()>;
  // `host` must outlive this.
  GtkNativeMenus(PageWindows windows, PlatformHost& host) : MenusBase(host), m_windows(std::move(windows)) {}
  ~GtkNativeMenus() override;
  GtkNativeMenus(const GtkNativeMenus&) = delete;
  GtkNativeMenus& operator=(const GtkNativeMenus&) = delete;

 private:
  // The windows, and a window's menus.
  std::vector<std::string> windowLabelsImpl() const override;
  PageWindow* find(std::string_view label) const;
  Result<void> setWindowMenuImpl(std::string_view label, const MenuView* menu) override;
  void runImpl(WindowAction action, std::string_view label) override;
  Result<void> popupImpl(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) override;
  // Opens `menu` at a point of `window` (a GDK window, in its logical pixels).
  void openPopup(const MenuView& menu, std::string_view label, GdkWindow* window, int x, int y);

  // The tray icons, as StatusNotifierItems, whose menus are popups over the desktop.
  Result<void> setTrayImpl(MenuKey tray, const TrayView& view) override;
  void removeTrayImpl(MenuKey tray) override;
  void trayMenuImpl(MenuKey tray, const MenuView& menu, PhysicalPosition at) override;

  PageWindows m_windows;
  // The popup open now (or last); one at a time.
  CHandle<GtkWidget, gtk_widget_destroy> m_popup;
  std::map<MenuKey, std::unique_ptr<StatusNotifierItem>> m_trays;
};

}  // namespace wshell::gtk
