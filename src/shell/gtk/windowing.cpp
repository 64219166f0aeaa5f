#include "shell/gtk/windowing.h"

#include "shell/core/desktop.h"

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_window.h"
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
  if (model != nullptr && *model != '\0') result.name = model;
  result.position = physicalPosition(geometry.x, geometry.y, scale);
  result.size = physicalSize(geometry.width, geometry.height, scale);
  result.workAreaPosition = physicalPosition(workArea.x, workArea.y, scale);
  result.workAreaSize = physicalSize(workArea.width, workArea.height, scale);
  result.scaleFactor = scale;
  return result;
}

std::optional<Monitor> optionalMonitor(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  return monitorOf(monitor);
}

}  // namespace

Theme themeOf(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean preferDark = FALSE;
  gchar* rawName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &rawName, nullptr);
  const GCharHandle name(rawName);
  const bool darkName = name && (g_str_has_suffix(name.get(), "-dark") || g_str_has_suffix(name.get(), ":dark"));
  return preferDark || darkName ? Theme::Dark : Theme::Light;
}

// --- GtkNativeWindow ---

GtkWindow* GtkNativeWindow::gtkWindow() const {
  // The web view fills the window, so its top-level is the page window itself.
  return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(m_page->webview())));
}

GdkWindow* GtkNativeWindow::gdkWindow() const { return gtk_widget_get_window(GTK_WIDGET(gtkWindow())); }

int GtkNativeWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(gtkWindow())); }

double GtkNativeWindow::scaleFactor() const { return scale(); }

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
  if (window == nullptr) return innerSize();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  return physicalSize(frame.width, frame.height, scale());
}

bool GtkNativeWindow::flag(WindowFlag flag) const {
  GtkWindow* window = gtkWindow();
  GdkWindow* native = gdkWindow();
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
  return false;
}

std::string GtkNativeWindow::title() const { return m_page->title(); }

Result<void> GtkNativeWindow::setTitle(std::string_view title) { return m_page->setTitle(title); }

std::optional<Monitor> GtkNativeWindow::currentMonitor() const {
  GdkWindow* window = gdkWindow();
  if (window == nullptr) return std::nullopt;
  return optionalMonitor(gdk_display_get_monitor_at_window(gdk_window_get_display(window), window));
}

Theme GtkNativeWindow::theme() const { return themeOf(GTK_WIDGET(gtkWindow())); }

void GtkNativeWindow::setMaximized(bool maximized) {
  if (maximized) {
    gtk_window_maximize(gtkWindow());
  } else {
    gtk_window_unmaximize(gtkWindow());
  }
}

}  // namespace wshell::gtk

// --- The desktop ---

namespace wshell {

using gtk::monitorOf;
using gtk::optionalMonitor;

std::vector<Monitor> desktopMonitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, index)) monitors.push_back(monitorOf(monitor));
  }
  return monitors;
}

std::optional<Monitor> primaryDesktopMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  return optionalMonitor(gdk_display_get_primary_monitor(display));
}

Result<PhysicalPosition> pointerPosition() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display == nullptr ? nullptr : gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) return fail("the desktop has no pointer");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The pointer's position is in the logical pixels of the monitor under it.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  return gtk::physicalPosition(x, y, monitor == nullptr ? 1 : gdk_monitor_get_scale_factor(monitor));
}

}  // namespace wshell
