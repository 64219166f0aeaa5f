// The way back to the run loop from any thread: an idle source on the GLib
// main context the loop runs.
#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "shell/core/platform.h"

// GLib hands the task over through locks ThreadSanitizer cannot see (GLib is
// not built with it), so the hand-over is told to it: what the posting thread
// wrote before posting happens before the task runs on the loop.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define WSHELL_HANDED_OVER(address) __tsan_release(address)
#define WSHELL_TAKEN_OVER(address) __tsan_acquire(address)
#else
#define WSHELL_HANDED_OVER(address) (void)(address)
#define WSHELL_TAKEN_OVER(address) (void)(address)
#endif

namespace wshell {
namespace {

using Task = std::function<void()>;

gboolean runOnce(gpointer data) {
  WSHELL_TAKEN_OVER(data);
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
  WSHELL_HANDED_OVER(owned.get());
  g_idle_add_full(G_PRIORITY_DEFAULT, &runOnce, owned.release(), &deleteTask);
}

}  // namespace wshell
