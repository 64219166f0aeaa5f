// Menus and tray icons on GTK: a MenuView becomes GTK menu items each time
// it changes (menus are small, and a fresh build never disagrees with the
// model), shown as a window's menu bar with its accelerators, as a popup
// menu, or as the menu of a tray icon (tray.h). A chosen item reaches the
// core at the loop's next turn, never inside GTK's own handler, since the
// core answers by rebuilding the very menu that is still handling the click.
// Predefined items act here, on the window whose menu holds them.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/menus.h"
#include "shell/core/platform.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/page_window.h"

namespace wshell::gtk {

class GtkNativeMenus final : public NativeMenus {
 public:
  // The run's live page windows, in the order they were made.
  using PageWindows = std::function<std::vector<PageWindow*>()>;
  // `host` must outlive this.
  GtkNativeMenus(PageWindows windows, PlatformHost& host) : m_windows(std::move(windows)), m_host(host) {}
  ~GtkNativeMenus() override;
  GtkNativeMenus(const GtkNativeMenus&) = delete;
  GtkNativeMenus& operator=(const GtkNativeMenus&) = delete;

  Result<void> setWindowMenu(std::string_view label, const MenuView* menu) override;
  Result<void> popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) override;
  Result<void> setTray(MenuKey tray, const TrayView& view) override;
  void removeTray(MenuKey tray) override;

  using Choice = MenuChoice;
  void choose(const Choice& choice);

 private:
  PageWindow* find(std::string_view label) const;
  // Opens `menu` at a point of `window` (a GDK window, in its logical pixels).
  void openPopup(const MenuView& menu, std::string_view label, GdkWindow* window, int x, int y);
  void onTrayClick(MenuKey tray, MouseButton button, PhysicalPosition position);
  void runPredefined(PredefinedItem item, PageWindow* window);

  PageWindows m_windows;
  PlatformHost& m_host;
  // Choices dispatched to the loop hold this weakly: after the menus go, they do nothing.
  std::shared_ptr<GtkNativeMenus*> m_alive = std::make_shared<GtkNativeMenus*>(this);
  // The popup open now (or last); one at a time.
  CHandle<GtkWidget, gtk_widget_destroy> m_popup;
  std::map<MenuKey, std::unique_ptr<StatusNotifierItem>> m_trays;
  std::map<MenuKey, TrayView> m_trayViews;
};

}  // namespace wshell::gtk
