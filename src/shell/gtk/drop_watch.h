// Files dragged onto a page window: the web view stays the drag destination
// and handles drops into the page itself; this watches the same drag signals
// beside it and tells each step (enter, over, drop, leave) to the core's
// DragGate (user_services_base.h), with the dragged files as local paths
// and positions in physical pixels of the window's client area; the gate
// says which the page hears as the window's drag events.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/user_services_base.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

// The local paths of a text/uri-list: URIs that name no local file are left out.
std::vector<std::string> localPathsOf(const gchar* const* uris);

class DropWatch {
 public:
  using Sink = DragGate::Sink;

  // `view` is a child of its top-level window, whose client area the
  // positions refer to; `page` says whose its page is now. Nothing is
  // reported after this goes.
  DropWatch(WebKitWebView* view, std::function<Requester()> page, Sink sink);
  ~DropWatch();
  DropWatch(const DropWatch&) = delete;
  DropWatch& operator=(const DropWatch&) = delete;

  // Stops reporting; used when the window goes.
  void disconnect();

 private:
  static gboolean onMotion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void onLeave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean onDrop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void onDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                             gpointer self);
  static gboolean onLeaveConfirmed(gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  PhysicalPosition physical(int x, int y) const;
  void begin(GdkDragContext* context);
  void enter();
  void cancelPendingLeave();
  void finish();
  void report(DragStep step, std::vector<std::string> paths = {});

  GtkWidget* m_view;
  std::function<Requester()> m_page;
  DragGate m_gate;
  std::vector<SignalConnection> m_signals;
  // The drag under way over the view, if any: the events of other drags
  // (GTK starts one context per drag) are not mixed into it.
  GObjectPtr<GdkDragContext> m_drag;
  bool m_entered = false;
  bool m_awaitingPaths = false;
  std::vector<std::string> m_paths;
  PhysicalPosition m_position;
  guint m_leaveSource = 0;
};

}  // namespace wshell::gtk
