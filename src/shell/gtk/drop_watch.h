// Files dragged onto a page window: the web view stays the drag destination
// and handles drops into the page itself; this watches the same drag signals
// beside it and reports the shell's drag events (enter, over, drop, leave),
// with the dragged files as local paths and positions in physical pixels of
// the window's client area.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/core/events.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

// The local paths of a text/uri-list: URIs that name no local file are left out.
std::vector<std::string> localPathsOf(const gchar* const* uris);

class DropWatch {
 public:
  using Sink = std::function<void(const WindowEvent&)>;

  // `view` is a child of its top-level window, whose client area the
  // positions refer to. Nothing is reported after this goes.
  DropWatch(GtkWidget* view, Sink sink);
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

  PhysicalPosition physical(int x, int y) const;
  void begin(GdkDragContext* context);
  void enter();
  void cancelPendingLeave();
  void finish();

  GtkWidget* m_view;
  Sink m_sink;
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
