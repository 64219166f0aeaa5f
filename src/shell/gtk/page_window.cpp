/*
 * Builds a top-level window around one web view and passes its GTK signals to the sink as window
 * events. The handlers get a raw pointer to the PageWindow, so they must be disconnected before it
 * is freed; both onDestroy and the destructor do that. m_destroyed records that the native window
 * is gone, and title(), setTitle() and close() check it. A close request only emits
 * CloseRequested; Destroyed comes from onDestroy, and not from the destructor, which disconnects
 * first.
 */
#include "shell/gtk/page_window.h"

#include <cmath>
#include <utility>

#include "shell/gtk/physical_pixels.h"

namespace wshell::gtk {
namespace {

// Rounds to the nearest whole pixel, halves away from zero: 800.4 gives 800 and 800.5 gives 801.
int logicalPixels(double value) { return static_cast<int>(std::lround(value)); }

// The icon's pixels stay in the executable's read-only data; the pixbuf only
// refers to them.
Result<GObjectPtr<GdkPixbuf>> iconPixbuf(const IconImage& icon) {
  // The first factor is widened so that the whole product is computed in size_t; a 256 by 256 icon
  // needs 262144 bytes. Any other length is refused, as the pixbuf would take its rows from the
  // wrong places or read past the end.
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.rgba.size() != expected) return fail("the window icon's pixels do not match its size");
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                static_cast<int>(icon.width),
                                                                static_cast<int>(icon.height),
                                                                static_cast<int>(icon.width * 4)));
}

// GTK takes limits in pairs, so a missing half gets a value that does not restrict: 0 for a
// minimum, G_MAXSHORT (32767) for a maximum. A record with only minWidth 400 gives a minimum of
// 400 by 0. With no limits at all the hints are left alone.
void applySizeLimits(GtkWindow* window, const WindowRecord& record) {
  GdkGeometry geometry{};
  int mask = 0;
  if (record.minWidth || record.minHeight) {
    geometry.min_width = logicalPixels(record.minWidth.value_or(0));
    geometry.min_height = logicalPixels(record.minHeight.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (record.maxWidth || record.maxHeight) {
    geometry.max_width = record.maxWidth ? logicalPixels(*record.maxWidth) : G_MAXSHORT;
    geometry.max_height = record.maxHeight ? logicalPixels(*record.maxHeight) : G_MAXSHORT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

}  // namespace

PageWindow::PageWindow(std::string label, EventSink sink) : m_label(std::move(label)), m_sink(std::move(sink)) {}

Result<std::unique_ptr<PageWindow>> PageWindow::create(const WindowRecord& record, const Url& page,
                                                      const IconImage& icon, const Engine& engine,
                                                      EventSink sink) {
  std::unique_ptr<PageWindow> self(new PageWindow(record.label, std::move(sink)));
  GObjectPtr<GdkPixbuf> iconPixels;
  // A bad icon ends creation here, before any widget exists; the destructor then finds m_window
  // null.
  if (!icon.rgba.empty()) iconPixels = TRY(iconPixbuf(icon));

  // The page is requested first: the engine starts its web process and the
  // request while the window around it is being built.
  self->m_webview = engine.makeWebView(record.label);
  webkit_web_view_load_uri(self->m_webview.get(), page.str().c_str());

  // GTK keeps its own reference to a top-level window until it is destroyed;
  // this one is ours.
  self->m_window = GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = self->m_window.get();
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, logicalPixels(record.width), logicalPixels(record.height));
  applySizeLimits(window, record);
  // A position needs both coordinates; one alone is ignored.
  if (record.x && record.y) gtk_window_move(window, logicalPixels(*record.x), logicalPixels(*record.y));
  if (record.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (iconPixels) gtk_window_set_icon(window, iconPixels.get());

  // The web view, with the download bar beneath it.
  self->m_services = std::make_unique<WindowServices>(window, self->m_webview.get(), engine.services());

  // The object lives on the heap, so this address stays valid when the unique_ptr is returned to
  // the caller.
  PageWindow* raw = self.get();
  self->m_signals.emplace_back(window, "delete-event", G_CALLBACK(onDelete), raw);
  self->m_signals.emplace_back(window, "destroy", G_CALLBACK(onDestroy), raw);
  self->m_signals.emplace_back(window, "configure-event", G_CALLBACK(onConfigure), raw);
  self->m_signals.emplace_back(window, "focus-in-event", G_CALLBACK(onFocusIn), raw);
  self->m_signals.emplace_back(window, "focus-out-event", G_CALLBACK(onFocusOut), raw);
  self->m_signals.emplace_back(window, "notify::scale-factor", G_CALLBACK(onScaleFactor), raw);
  // The settings object is shared by the windows of a screen and outlives this one, so destroying
  // the window would not end these two connections; disconnectAll() has to.
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  self->m_signals.emplace_back(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onThemeSetting),
                               raw);
  self->m_signals.emplace_back(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeSetting), raw);
  // The address is read at the time of each call because the view may have moved to another page
  // since. `service` is held by reference and must outlive the drop watch.
  self->m_drops = std::make_unique<DropWatch>(
      self->m_webview.get(),
      [view = self->m_webview.get(), &service = engine.services().service()] {
        const char* uri = webkit_web_view_get_uri(view);
        return service.requester(uri == nullptr ? "" : uri);
      },
      [raw](const WindowEvent& event) { raw->emit(event); });

  // Shown only after the signals are connected, so that the first configure and focus events are
  // reported too.
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  return self;
}

PageWindow::~PageWindow() {
  // Nothing reaches the shell from a window that is being released.
  disconnectAll();
  if (!m_destroyed && m_window) gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

// Runs twice for a window that GTK destroys before it is released, from onDestroy and again from
// the destructor. The emptied list makes the repeat harmless for the signals, and
// DropWatch::disconnect must accept a second call.
void PageWindow::disconnectAll() {
  for (auto& connection : m_signals) connection.disconnect();
  m_signals.clear();
  if (m_drops) m_drops->disconnect();
}

std::string PageWindow::title() const {
  if (m_destroyed) return {};
  const gchar* text = gtk_window_get_title(m_window.get());
  return text == nullptr ? std::string() : std::string(text);
}

Result<void> PageWindow::setTitle(std::string_view title) {
  if (m_destroyed) return fail("the window has been destroyed");
  // A string_view need not end in a NUL, which GTK requires, hence the copy.
  gtk_window_set_title(m_window.get(), std::string(title).c_str());
  return {};
}

// The "destroy" signal runs onDestroy inside this call, and the owner may release the window
// there, so no member may be touched after it.
void PageWindow::close() {
  if (!m_destroyed) gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

// Gives the web view's offset inside its window, not a place on the screen: below a menu bar 25
// logical pixels high it starts from (0, 25). If GTK cannot relate the two widgets, the default
// position is returned.
PhysicalPosition PageWindow::position() const {
  GtkWidget* view = GTK_WIDGET(m_webview.get());
  GtkWidget* window = gtk_widget_get_toplevel(view);
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(view, window, 0, 0, &x, &y)) return {};
  return physicalPosition(x, y, gtk_widget_get_scale_factor(view));
}

// Measures the web view alone, so a menu bar or download bar is not counted, whereas Resized
// events carry the size from the window's configure event.
PhysicalSize PageWindow::size() const {
  GtkWidget* view = GTK_WIDGET(m_webview.get());
  return physicalSize(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                      gtk_widget_get_scale_factor(view));
}

void PageWindow::toggleDevtools() {
  WebKitWebView* view = m_webview.get();
  // Developer extras stay off until a build that allows the tools first asks for them.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only while it is loaded, which serves here as the sign
  // that it is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

int PageWindow::scaleFactor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get())); }

Theme PageWindow::currentTheme() const { return themeOf(GTK_WIDGET(m_window.get())); }

gboolean PageWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The owner closes the window itself when nothing vetoes the request.
  static_cast<PageWindow*>(self)->emit(event::CloseRequested{});
  // TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;
}

void PageWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<PageWindow*>(self);
  // Set before the event goes out, so that an owner calling title() or close() while handling it
  // does not reach the dead window.
  window->m_destroyed = true;
  window->disconnectAll();
  // The owner may release this window while handling its last event.
  window->emit(event::Destroyed{});
}

gboolean PageWindow::onConfigure(GtkWidget*, GdkEventConfigure* configure, gpointer self) {
  auto* window = static_cast<PageWindow*>(self);
  const int scale = window->scaleFactor();
  window->emit(event::Resized{physicalSize(configure->width, configure->height, scale)});
  window->emit(event::Moved{physicalPosition(configure->x, configure->y, scale)});
  // FALSE lets GTK go on with its own handling of the event, as in the focus handlers below.
  return FALSE;
}

gboolean PageWindow::onFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<PageWindow*>(self)->emit(event::Focused{true});
  return FALSE;
}

gboolean PageWindow::onFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<PageWindow*>(self)->emit(event::Focused{false});
  return FALSE;
}

// The logical size can stay the same while the scale changes, so the physical size is worked out
// again and sent along with the new factor.
void PageWindow::onScaleFactor(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<PageWindow*>(self);
  const int scale = window->scaleFactor();
  int width = 0;
  int height = 0;
  gtk_window_get_size(window->m_window.get(), &width, &height);
  window->emit(event::ScaleFactorChanged{static_cast<double>(scale), physicalSize(width, height, scale)});
}

// Serves both the dark preference and the theme name; either can change the outcome, so the theme
// is read afresh from the window.
void PageWindow::onThemeSetting(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<PageWindow*>(self);
  window->emit(event::ThemeChanged{window->currentTheme()});
}

}  // namespace wshell::gtk
