/*
 * Puts a tray icon on the session bus by exporting an object there and registering it with the
 * session's tray watcher. Creation blocks while it connects, looks for the watcher, exports the
 * object and registers it, in that order. From then on hosts drive the item over the bus: property
 * reads are answered from the stored view, and method calls become clicks for the sink. An update
 * replaces that view and signals the changed parts, so that hosts read them again.
 */
#include "shell/gtk/tray.h"

#include <string>
#include <utility>

#include "shell/gtk/session_bus.h"

namespace wshell::gtk {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
// Must equal the interface name inside kItemXml, since itemInterface() looks the parsed
// description up by it.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
// A host that does not answer within this is taken to be absent.
constexpr int kCallTimeoutMs = 5000;

// The item's side of the protocol that this shell fills in. No Menu
// property: the host then asks the item to open its own menu.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

Error cannotShow(const std::string& why) { return fail("cannot show a tray icon: " + why); }

// The icon as the protocol carries it: ARGB32 in network byte order.
GVariant* pixmaps(const std::shared_ptr<const Image>& icon) {
  // Without an icon the builder closes on an empty array, still of type a(iiay), so the property
  // keeps its declared type.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    std::string argb(icon->rgba.size(), '\0');
    for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
      // Alpha moves from last to first: the RGBA bytes 10 20 30 255 become 255 10 20 30.
      argb[i] = static_cast<char>(icon->rgba[i + 3]);
      argb[i + 1] = static_cast<char>(icon->rgba[i]);
      argb[i + 2] = static_cast<char>(icon->rgba[i + 1]);
      argb[i + 3] = static_cast<char>(icon->rgba[i + 2]);
    }
    // The variant copies the bytes, so argb may go out of scope before the host is answered.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(icon->width), static_cast<gint32>(icon->height),
                          bytes);
  }
  return g_variant_builder_end(&list);
}

GDBusInterfaceInfo* itemInterface() {
  // Parsed once and kept for the process: the description never changes.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // Points into node rather than to a copy, so it is valid only because node is never freed.
  return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

}  // namespace

// Each failing step returns an error, and from the moment the item exists its destructor undoes
// what was done so far.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(const TrayView& view, ClickSink clicks) {
  auto connected = connectSessionBus();
  if (!connected) return cannotShow("no session bus (" + connected.error().message + ")");
  GObjectPtr<GDBusConnection> bus = std::move(*connected);
  if (!nameHasOwner(bus.get(), kWatcher, kCallTimeoutMs)) return cannotShow("no tray host on the session bus");
  // GLib wants a null error pointer going into each call. raw can serve both calls below because a
  // failure of the first one returns before the second.
  GError* raw = nullptr;
  GErrorHandle error;

  // Made before the export because its address is the callbacks' user data; moving the unique_ptr
  // out later leaves that address unchanged.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(bus), view, std::move(clicks)));
  static const GDBusInterfaceVTable vtable{&StatusNotifierItem::onMethod, &StatusNotifierItem::onProperty, nullptr,
                                           {}};
  // Exported before the watcher hears of the item, so a host that reads the properties at once
  // finds the object. The connection gets no free function for the item: the destructor has to end
  // the registration.
  item->m_registration = g_dbus_connection_register_object(item->m_bus.get(), kItemPath, itemInterface(), &vtable,
                                                           item.get(), nullptr, &raw);
  error.reset(raw);
  if (item->m_registration == 0) return cannotShow(error->message);

  const char* service = g_dbus_connection_get_unique_name(item->m_bus.get());
  CHandle<GVariant, g_variant_unref> registered(g_dbus_connection_call_sync(
      item->m_bus.get(), kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
      g_variant_new("(s)", service), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  error.reset(raw);
  if (!registered) return cannotShow(std::string("the tray host refused it (") + error->message + ")");
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  // Zero when the export failed and create drops the half-made item.
  if (m_registration != 0) g_dbus_connection_unregister_object(m_bus.get(), m_registration);
  // The hosts drop the item when its connection's name leaves the bus.
  g_dbus_connection_close_sync(m_bus.get(), nullptr, nullptr);
}

void StatusNotifierItem::update(const TrayView& view) {
  // Compared before m_view is overwritten, and signalled only after it, because a host answers a
  // signal by reading the property and must get the new value.
  const bool title = view.title != m_view.title;
  // Compares pointers, not pixels: a new image with the same content still counts as a change.
  const bool icon = view.icon != m_view.icon;
  const bool tooltip = view.tooltip != m_view.tooltip;
  const bool status = view.visible != m_view.visible;
  m_view = view;
  if (title) signal("NewTitle", nullptr);
  if (icon) signal("NewIcon", nullptr);
  if (tooltip) signal("NewToolTip", nullptr);
  // The one signal here that carries its new value; the other three only tell the host to read
  // again.
  if (status) signal("NewStatus", g_variant_new("(s)", m_view.visible ? "Active" : "Passive"));
}

void StatusNotifierItem::signal(const char* name, GVariant* parameters) const {
  // A null destination broadcasts the signal to whoever listens. A failure to send it is ignored.
  g_dbus_connection_emit_signal(m_bus.get(), nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
}

GVariant* StatusNotifierItem::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(m_view.id.c_str());
  if (name == "Title") return g_variant_new_string(m_view.title.c_str());
  if (name == "Status") return g_variant_new_string(m_view.visible ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return pixmaps(m_view.icon);
  if (name == "ToolTip") {
    // The tooltip has no picture of its own, but the structure still needs that field, so it gets
    // an empty pixmap list.
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), m_view.tooltip.c_str(), "");
  }
  // Tells the host that a primary click should open the menu, which holds only while there is a
  // menu to open.
  if (name == "ItemIsMenu") return g_variant_new_boolean(m_view.menu && m_view.menuOnLeftClick);
  return nullptr;
}

GVariant* StatusNotifierItem::onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* property, GError** error, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(property);
  // GDBus requires an error to be set whenever a getter returns null.
  if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return value;
}

void StatusNotifierItem::onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string_view name = method;
  // Answered first: what the click does may remove this very item.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Must return before the read below: Scroll carries an integer and a string, which the format
  // "(ii)" does not match.
  if (name == "Scroll") return;
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  // SecondaryActivate is what remains for the middle button, as GDBus passes on only methods
  // declared in kItemXml. ContextMenu with 1200 and 30, for example, becomes a right click at that
  // position.
  const MouseButton button = name == "Activate"      ? MouseButton::Left
                             : name == "ContextMenu" ? MouseButton::Right
                                                     : MouseButton::Middle;
  // Has to stay the last use of item, which the sink may have destroyed by the time it returns.
  item->m_clicks(button, PhysicalPosition{x, y});
}

}  // namespace wshell::gtk
