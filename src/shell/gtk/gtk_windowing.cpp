/*
 * Answers the window, webview, monitor and pointer queries by asking GTK and GDK afresh on each
 * call and converting the logical results to physical pixels. A caller names a label; `find`
 * searches the shared window list, and the match is wrapped in a small view object that holds just
 * a pointer to its page window. The view reaches its top-level through the web view, and from
 * there the GDK window, which may not exist yet, so the methods that need it have a fallback.
 * Monitor queries go through `monitorOf`, whichever way the monitor was found.
 */
#include "shell/gtk/gtk_windowing.h"

#include <algorithm>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/physical_pixels.h"

namespace wshell::gtk {
namespace {

// GDK gives a monitor's rectangles in logical pixels of its own scale.
Monitor monitorOf(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle workArea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workArea);
  // On X11 the model is the output's name (the connector, "HDMI-1").
  const char* model = gdk_monitor_get_model(monitor);
  Monitor result;
  // A null or empty model leaves the name at its default, so an unnamed monitor is not reported
  // with an empty name.
  if (model != nullptr && *model != '\0') result.name = model;
  // Origins are scaled as well as sizes: at scale 2, a monitor of 1920 x 1080 logical pixels at x
  // = 1920 is reported as 3840 x 2160 at x = 3840.
  result.position = physicalPosition(geometry.x, geometry.y, scale);
  result.size = physicalSize(geometry.width, geometry.height, scale);
  result.workAreaPosition = physicalPosition(workArea.x, workArea.y, scale);
  result.workAreaSize = physicalSize(workArea.width, workArea.height, scale);
  result.scaleFactor = scale;
  return result;
}

// Carries GDK's "no such monitor" null over to an empty optional, since `monitorOf` needs a real
// monitor.
std::optional<Monitor> optionalMonitor(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  return monitorOf(monitor);
}

// These two have the signature `find` takes, and return references so that a search copies no
// strings.
const std::string& windowLabelOf(const PageWindow& page) { return page.label(); }
const std::string& webviewLabelOf(const PageWindow& page) { return page.webviewLabel(); }

}  // namespace

Theme themeOf(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean preferDark = FALSE;
  gchar* rawName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &rawName, nullptr);
  // `g_object_get` returns a copy of the string that the caller must free, so a handle takes it at
  // once. The name can be null, hence the test before the suffixes are compared.
  const GCharHandle name(rawName);
  const bool darkName = name && (g_str_has_suffix(name.get(), "-dark") || g_str_has_suffix(name.get(), ":dark"));
  // Parsed as `(preferDark || darkName) ? ...`, so either sign is enough: "Adwaita-dark" is dark
  // without the preference. The suffix test is case-sensitive, so "Adwaita-Dark" counts only if
  // the preference is set.
  return preferDark || darkName ? Theme::Dark : Theme::Light;
}

// --- GtkNativeWindow ---

GtkWindow* GtkNativeWindow::gtkWindow() const {
  // The web view fills the window, so its top-level is the page window itself.
  return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(m_page->webview())));
}

GdkWindow* GtkNativeWindow::gdkWindow() const { return gtk_widget_get_window(GTK_WIDGET(gtkWindow())); }

// GTK 3 scale factors are whole numbers; `scaleFactor` merely widens this one to a double.
int GtkNativeWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(gtkWindow())); }

double GtkNativeWindow::scaleFactor() const { return scale(); }

// The origin is in root window coordinates: (100, 50) at scale 2 gives (200, 100). An unrealised
// window gives a default position, not an error.
PhysicalPosition GtkNativeWindow::innerPosition() const {
  GdkWindow* window = gdkWindow();
  if (window == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  return physicalPosition(x, y, scale());
}

PhysicalPosition GtkNativeWindow::outerPosition() const {
  GdkWindow* window = gdkWindow();
  if (window == nullptr) return {};
  // The frame as the window manager drew it; the window itself without one.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  return physicalPosition(frame.x, frame.y, scale());
}

PhysicalSize GtkNativeWindow::innerSize() const {
  // The size of the last configuration the window received, which is what
  // the resize event reported; GTK leaves any client-side shadow out.
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtkWindow(), &width, &height);
  return physicalSize(width, height, scale());
}

PhysicalSize GtkNativeWindow::outerSize() const {
  GdkWindow* window = gdkWindow();
  // `innerSize` asks the GtkWindow and needs no GDK window, so it can stand in before there is a
  // frame to measure.
  if (window == nullptr) return innerSize();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  return physicalSize(frame.width, frame.height, scale());
}

bool GtkNativeWindow::flag(WindowFlag flag) const {
  GtkWindow* window = gtkWindow();
  GdkWindow* native = gdkWindow();
  // Without a GDK window no state bit is set, so the four flags read from `state` are false until
  // the window is realised. The others do not depend on it.
  const GdkWindowState state = native == nullptr ? GdkWindowState{} : gdk_window_get_state(native);
  switch (flag) {
    case WindowFlag::Fullscreen: return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    case WindowFlag::Minimized: return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    case WindowFlag::Maximized: return (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    case WindowFlag::Focused: return gtk_window_is_active(window) != FALSE;
    case WindowFlag::Decorated: return gtk_window_get_decorated(window) != FALSE;
    case WindowFlag::Resizable: return gtk_window_get_resizable(window) != FALSE;
    // GTK 3 has no switch of its own for these two: a window the user may
    // not resize cannot be maximised either, and whether a window can be
    // minimised is up to the window manager, which always offers it.
    case WindowFlag::Maximizable: return gtk_window_get_resizable(window) != FALSE;
    case WindowFlag::Minimizable: return true;
    case WindowFlag::Closable: return gtk_window_get_deletable(window) != FALSE;
    case WindowFlag::Visible: return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    case WindowFlag::Enabled: return gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE;
    // The shell never asks for it; a window manager may still keep the window above.
    case WindowFlag::AlwaysOnTop: return (state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  // Reached only by a value that none of the cases lists.
  return false;
}

std::string GtkNativeWindow::title() const { return m_page->title(); }

std::optional<Monitor> GtkNativeWindow::currentMonitor() const {
  GdkWindow* window = gdkWindow();
  if (window == nullptr) return std::nullopt;
  // Uses the display the window is on, not the default one.
  return optionalMonitor(gdk_display_get_monitor_at_window(gdk_window_get_display(window), window));
}

Theme GtkNativeWindow::theme() const { return themeOf(GTK_WIDGET(gtkWindow())); }

// This is a request to the window manager, which may apply it later or not at all, so
// `flag(WindowFlag::Maximized)` need not change as soon as this returns.
void GtkNativeWindow::setMaximized(bool maximized) {
  if (maximized) {
    gtk_window_maximize(gtkWindow());
  } else {
    gtk_window_unmaximize(gtkWindow());
  }
}

// --- GtkNativeWebview ---

std::string GtkNativeWebview::windowLabel() const { return m_page->label(); }

// Relative to the top-level window, not the screen. The translation fails while the widgets are
// unrealised, and the default position is returned then.
PhysicalPosition GtkNativeWebview::position() const {
  GtkWidget* view = GTK_WIDGET(m_page->webview());
  GtkWidget* window = gtk_widget_get_toplevel(view);
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(view, window, 0, 0, &x, &y)) return {};
  return physicalPosition(x, y, gtk_widget_get_scale_factor(view));
}

PhysicalSize GtkNativeWebview::size() const {
  GtkWidget* view = GTK_WIDGET(m_page->webview());
  return physicalSize(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                      gtk_widget_get_scale_factor(view));
}

void GtkNativeWebview::toggleDevtools() {
  WebKitWebView* view = m_page->webview();
  // Developer extras stay off until a build that allows the tools first asks for them.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector's own view is null until one has been created, so it tells open from closed and
  // no separate flag has to be kept in step.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

// --- GtkNativeWindows ---

PageWindow* GtkNativeWindows::find(std::string_view label,
                                   const std::string& (*labelOf)(const PageWindow&)) const {
  // A linear search in list order, where the first match wins. The pointer returned is still owned
  // by the list.
  const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                  [&](const std::unique_ptr<PageWindow>& page) { return labelOf(*page) == label; });
  return found == m_windows.end() ? nullptr : found->get();
}

std::vector<std::string> GtkNativeWindows::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& page : m_windows) labels.push_back(page->label());
  return labels;
}

NativeWindow* GtkNativeWindows::window(std::string_view label) {
  PageWindow* page = find(label, windowLabelOf);
  if (page == nullptr) return nullptr;
  // Overwriting matters: if "main" was closed and opened again, the stored view would still point
  // at the destroyed page. Map nodes do not move, so adding other labels leaves pointers handed
  // out earlier valid.
  return &m_windowViews.insert_or_assign(std::string(label), GtkNativeWindow(*page)).first->second;
}

std::vector<std::string> GtkNativeWindows::webviewLabels() const {
  std::vector<std::string> labels;
  for (const auto& page : m_windows) labels.push_back(page->webviewLabel());
  return labels;
}

NativeWebview* GtkNativeWindows::webview(std::string_view label) {
  PageWindow* page = find(label, webviewLabelOf);
  if (page == nullptr) return nullptr;
  // Works as `window` does, but the key is the webview's label, kept in a map of its own.
  return &m_webviewViews.insert_or_assign(std::string(label), GtkNativeWebview(*page)).first->second;
}

std::vector<Monitor> GtkNativeWindows::monitors() const {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    // GDK keeps ownership of the monitor, so nothing is released here. A null entry is skipped, so
    // the list can be shorter than `count`.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, index)) monitors.push_back(monitorOf(monitor));
  }
  return monitors;
}

// Empty both when there is no display and when GDK names no primary monitor.
std::optional<Monitor> GtkNativeWindows::primaryMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  return optionalMonitor(gdk_display_get_primary_monitor(display));
}

Result<PhysicalPosition> GtkNativeWindows::cursorPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  // Each step passes a null on to the next, so the single test below covers a missing display,
  // seat or pointer.
  GdkSeat* seat = display == nullptr ? nullptr : gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) return fail("the desktop has no pointer");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The pointer's position is in the logical pixels of the monitor under it.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // With no monitor found the position is left unscaled. At scale 2, (300, 200) becomes (600,
  // 400).
  return physicalPosition(x, y, monitor == nullptr ? 1 : gdk_monitor_get_scale_factor(monitor));
}

}  // namespace wshell::gtk
