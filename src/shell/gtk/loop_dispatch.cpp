// The way back to the run loop from any thread: an idle source on the GLib
// main context the loop runs.
#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "shell/core/platform.h"

namespace wshell {
namespace {

using Task = std::function<void()>;

gboolean runOnce(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void dispatchToLoop(std::function<void()> task) {
  // An idle source attached to the loop's (default) context: unlike
  // g_main_context_invoke it never runs the closure on the posting thread,
  // even when that thread could take the context for itself.
  auto owned = std::make_unique<Task>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, &runOnce, owned.release(), &deleteTask);
}

}  // namespace wshell
