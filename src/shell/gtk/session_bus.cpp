/*
 * Connects to the session bus and asks the bus itself whether a name is taken, with both calls
 * blocking the calling thread until they finish or fail.
 */
#include "shell/gtk/session_bus.h"

#include <string>

namespace wshell::gtk {

Result<GObjectPtr<GDBusConnection>> connectSessionBus() {
  GError* raw = nullptr;
  GCharHandle address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorHandle error(raw);
  if (!address) return fail(error ? error->message : "no address");
  raw = nullptr;
  // A connection of its own, not GLib's shared one, whose loss would by default end the process.
  // MESSAGE_BUS_CONNECTION makes GLib send the Hello that a bus demands before other calls.
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!bus) return fail(error ? error->message : "no connection");
  return bus;
}

bool nameHasOwner(GDBusConnection* bus, const char* name, int timeoutMs) {
  GError* raw = nullptr;
  CHandle<GVariant, g_variant_unref> answer(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &raw));
  // Held only to be freed: a failed or timed-out call leaves `answer` null and `present` FALSE, so
  // false can also mean that the bus gave no answer.
  GErrorHandle error(raw);
  gboolean present = FALSE;
  if (answer) g_variant_get(answer.get(), "(b)", &present);
  return present != FALSE;
}

}  // namespace wshell::gtk
