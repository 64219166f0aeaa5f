#include "shell/gtk/drop_watch.h"

#include <cstring>
#include <utility>

#include "shell/gtk/physical_pixels.h"

namespace wshell::gtk {
namespace {

using GStrvHandle = CHandle<gchar*, g_strfreev>;

bool offersUris(GdkDragContext* context) {
  const GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uriList) return true;
  }
  return false;
}

// A file URI with a host names a file of that host, unless the host is this one.
bool isThisHost(const gchar* host) {
  return host == nullptr || std::strcmp(host, "localhost") == 0 || std::strcmp(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<std::string> localPathsOf(const gchar* const* uris) {
  std::vector<std::string> paths;
  for (const gchar* const* uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* rawHost = nullptr;
    GCharHandle path(g_filename_from_uri(*uri, &rawHost, nullptr));
    GCharHandle host(rawHost);
    if (path && isThisHost(host.get())) paths.emplace_back(path.get());
  }
  return paths;
}

// The handlers run before the web view's own (the signals run their class
// handlers last) and return FALSE, so that the web view goes on handling
// every drag exactly as without them.
DropWatch::DropWatch(WebKitWebView* view, std::function<Requester()> page, Sink sink)
    : m_view(GTK_WIDGET(view)), m_page(std::move(page)), m_gate(std::move(sink)) {
  m_signals.emplace_back(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  m_signals.emplace_back(view, "drag-motion", G_CALLBACK(onMotion), this);
  m_signals.emplace_back(view, "drag-leave", G_CALLBACK(onLeave), this);
  m_signals.emplace_back(view, "drag-drop", G_CALLBACK(onDrop), this);
  m_signals.emplace_back(view, "drag-data-received", G_CALLBACK(onDataReceived), this);
}

DropWatch::~DropWatch() { disconnect(); }

void DropWatch::disconnect() {
  for (auto& connection : m_signals) connection.disconnect();
  m_signals.clear();
  cancelPendingLeave();
  m_drag.reset();
  m_gate.disconnect();
}

void DropWatch::report(DragStep step, std::vector<std::string> paths) {
  // GTK hands the files over before the drag enters (enter()), so a drag
  // without local files carries none.
  const Carries carries = paths.empty() && step != DragStep::Over && step != DragStep::Leave ? Carries::Nothing
                                                                                             : Carries::Files;
  m_gate.step(step, m_page(), carries, std::move(paths), m_position);
}

void DropWatch::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<DropWatch*>(self)->m_gate.pageChanged();
}

PhysicalPosition DropWatch::physical(int x, int y) const {
  int windowX = x;
  int windowY = y;
  gtk_widget_translate_coordinates(m_view, gtk_widget_get_toplevel(m_view), x, y, &windowX, &windowY);
  return physicalPosition(windowX, windowY, gtk_widget_get_scale_factor(m_view));
}

// GTK 3 has no signal for a drag coming in: the first motion of a drag is
// its start. The drag's files come only with its data, which the web view
// asks for as the drag comes in; so the enter event waits for the first
// text/uri-list data of the drag and then carries the files and the latest
// position. A drag that offers no URI list enters at once, with no files.
// Until it has entered, a drag's motions are not reported.
void DropWatch::begin(GdkDragContext* context) {
  // A leave still pending belongs to the drag before.
  if (m_leaveSource != 0) {
    cancelPendingLeave();
    if (m_entered) report(DragStep::Leave);
  }
  finish();
  m_drag = GObjectPtr<GdkDragContext>::share(context);
  m_awaitingPaths = offersUris(context);
}

void DropWatch::enter() {
  m_entered = true;
  m_awaitingPaths = false;
  report(DragStep::Enter, m_paths);
}

gboolean DropWatch::onMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  // Back over the view before its leave was confirmed: the same drag goes on.
  if (watch->m_drag.get() == context) watch->cancelPendingLeave();
  const bool fresh = watch->m_drag.get() != context;
  if (fresh) watch->begin(context);
  watch->m_position = watch->physical(x, y);
  if (watch->m_entered) {
    watch->report(DragStep::Over);
  } else if (fresh && !watch->m_awaitingPaths) {
    watch->enter();
  }
  return FALSE;
}

void DropWatch::onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                               gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  if (watch->m_drag.get() != context || !watch->m_awaitingPaths) return;
  // Data of any other target gives no URIs.
  GStrvHandle uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  watch->m_paths = localPathsOf(uris.get());
  watch->enter();
}

// GTK sends a leave also just before a drop, so a leave counts only once the
// loop has gone round without a drop or a motion of the same drag.
void DropWatch::onLeave(GtkWidget*, GdkDragContext* context, guint, gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  if (watch->m_drag.get() != context) return;
  watch->cancelPendingLeave();
  watch->m_leaveSource = g_idle_add(&DropWatch::onLeaveConfirmed, watch);
}

gboolean DropWatch::onLeaveConfirmed(gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  watch->m_leaveSource = 0;
  const bool entered = watch->m_entered;
  watch->finish();
  if (entered) watch->report(DragStep::Leave);
  return G_SOURCE_REMOVE;
}

// A drop whose files have not come yet (dropped at once) enters and drops
// without them.
gboolean DropWatch::onDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  if (watch->m_drag.get() == context) {
    watch->cancelPendingLeave();
  } else {
    watch->begin(context);
  }
  watch->m_position = watch->physical(x, y);
  if (!watch->m_entered) watch->enter();
  std::vector<std::string> paths = std::move(watch->m_paths);
  watch->finish();
  watch->report(DragStep::Drop, std::move(paths));
  return FALSE;
}

void DropWatch::cancelPendingLeave() {
  if (m_leaveSource != 0) g_source_remove(std::exchange(m_leaveSource, 0));
}

void DropWatch::finish() {
  m_drag.reset();
  m_entered = false;
  m_awaitingPaths = false;
  m_paths.clear();
}

}  // namespace wshell::gtk
