// A tray icon as a StatusNotifierItem on the session bus, through GIO's
// D-Bus: the protocol every current Linux panel hosts (KDE, GNOME with its
// AppIndicator extension, Xfce, Cinnamon, LXQt). Written on GDBus rather
// than on libayatana-appindicator because that library offers no tooltip
// and no primary click (it sends only its menu and a middle click); here a
// click of any button reaches the page, and the item offers no D-Bus menu,
// so a host asks the item itself to open its menu (ContextMenu), which it
// does as an ordinary GTK popup.
//
// Each item has a bus connection of its own: its unique name is the item's
// service, at the conventional path /StatusNotifierItem, and closing the
// connection is what makes every host drop the item at once.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "shell/core/menus.h"
#include "shell/core/result.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

class StatusNotifierItem final {
 public:
  // A click on the icon at a desktop position: a host's Activate is the
  // left button, its ContextMenu the right one, SecondaryActivate the middle.
  using ClickSink = std::function<void(MouseButton button, PhysicalPosition position)>;

  // Registers with the session's tray host; an error when there is no
  // session bus or no host on it.
  static Result<std::unique_ptr<StatusNotifierItem>> create(const TrayView& view, ClickSink clicks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Shows `view` from now on and tells the hosts what changed.
  void update(const TrayView& view);

 private:
  StatusNotifierItem(GObjectPtr<GDBusConnection> bus, TrayView view, ClickSink clicks)
      : m_bus(std::move(bus)), m_view(std::move(view)), m_clicks(std::move(clicks)) {}

  static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GError** error, gpointer self);
  GVariant* property(std::string_view name) const;
  void signal(const char* name, GVariant* parameters) const;

  GObjectPtr<GDBusConnection> m_bus;
  TrayView m_view;
  ClickSink m_clicks;
  guint m_registration = 0;
};

}  // namespace wshell::gtk
