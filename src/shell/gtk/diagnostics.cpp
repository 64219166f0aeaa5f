/*
 * Answers the diagnostics page's questions by asking GLib, GTK, WebKitGTK, the session bus and the
 * kernel's files afresh on each call. A source that gives nothing turns into a fallback text, an
 * empty string or an unset value rather than an error. Strings and lists that GLib allocates go
 * into handles, which free them however the method returns.
 */
#include "shell/gtk/diagnostics.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/utsname.h>
#include <webkit2/webkit2.h>

#include "shell/core/desktop.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/session_bus.h"

namespace wshell::gtk {
namespace {

// A name on the bus answers within this; the page waits for nothing longer.
constexpr int kCallTimeoutMs = 1000;

}  // namespace

std::string GtkDiagnostics::edition() const { return "Linux (GTK 3, WebKitGTK 4.1)"; }

// Without a pretty name the text starts from plain "Linux"; the kernel release is added only when
// uname succeeds, as in "Linux, kernel 6.1.0".
std::string GtkDiagnostics::operatingSystem() const {
  GCharHandle pretty(g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME));
  std::string text = pretty ? pretty.get() : "Linux";
  if (struct utsname system {}; uname(&system) == 0) text += std::string(", kernel ") + system.release;
  return text;
}

std::string GtkDiagnostics::engine() const {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
         "." + std::to_string(webkit_get_micro_version());
}

std::string GtkDiagnostics::inputMethod() const {
  // GTK takes the environment's module over the desktop's setting.
  if (const gchar* module = g_getenv("GTK_IM_MODULE"); module != nullptr && *module != '\0')
    return std::string(module) + " (GTK_IM_MODULE)";
  gchar* raw = nullptr;
  // g_object_get hands back a copy that the caller must free, hence the handle. A null or empty
  // setting falls through to the last return.
  g_object_get(gtk_settings_get_default(), "gtk-im-module", &raw, nullptr);
  GCharHandle module(raw);
  if (module && *module.get() != '\0') return std::string(module.get()) + " (gtk-im-module)";
  return "GTK's default for the locale";
}

// Gives the first proxy of the resolver's list, or an empty string when the lookup fails or lists
// none. The handle only frees the error; its text is dropped.
std::string GtkDiagnostics::proxyFor(const std::string& uri) const {
  GError* raw = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), uri.c_str(), nullptr, &raw);
  GErrorHandle error(raw);
  CHandle<gchar*, g_strfreev> owned(proxies);
  return proxies != nullptr && proxies[0] != nullptr ? std::string(proxies[0]) : std::string();
}

std::vector<DesktopService> GtkDiagnostics::desktopServices() const {
  const auto bus = connectSessionBus();
  // Without a bus this is false before any call is made, so all three services read as absent.
  // With one, the two lookups run one after the other, each with its own timeout.
  const auto owned = [&](const char* name) { return bus && nameHasOwner(bus->get(), name, kCallTimeoutMs); };
  return {{"会话总线", "Session bus", bool(bus)},
          {"通知服务", "Notification service", owned("org.freedesktop.Notifications")},
          {"托盘宿主", "Tray host", owned("org.kde.StatusNotifierWatcher")}};
}

std::vector<Monitor> GtkDiagnostics::monitors() const { return desktopMonitors(); }

std::optional<std::filesystem::path> GtkDiagnostics::dataFolder() const {
  if (m_dataFolder.empty()) return std::nullopt;
  return std::filesystem::path(m_dataFolder);
}

std::optional<std::string> GtkDiagnostics::coreDumps() const {
  // The kernel hands a crashed process to systemd-coredump only when its core
  // pattern names it.
  gchar* raw = nullptr;
  // A failed read leaves `raw` null; testing `read` first keeps the null from the search.
  const bool read = g_file_get_contents("/proc/sys/kernel/core_pattern", &raw, nullptr, nullptr);
  GCharHandle pattern(raw);
  if (read && g_strstr_len(pattern.get(), -1, "systemd-coredump") != nullptr)
    return std::string("kept by systemd-coredump (coredumpctl)");
  if (g_file_test("/usr/lib/systemd/systemd-coredump", G_FILE_TEST_IS_EXECUTABLE))
    return std::string("systemd-coredump installed, not in the kernel's core pattern");
  return std::string("not kept: no systemd-coredump");
}

}  // namespace wshell::gtk
