#include "loop_dispatch.h"

#include <memory>
#include <utility>

#include "core/fatal.h"

namespace wshell::gtk {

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

WorkerPool::WorkerPool(int threads) {
  GError* raw = nullptr;
  m_pool = g_thread_pool_new(&WorkerPool::work, nullptr, threads, FALSE, &raw);
  GErrorHandle error(raw);
  if (m_pool == nullptr) {
    throw FatalError(std::string("cannot start the bridge's worker threads: ") + (error ? error->message : ""));
  }
}

WorkerPool::~WorkerPool() {
  // Runs what is queued, then waits for every worker.
  g_thread_pool_free(m_pool, FALSE, TRUE);
}

void WorkerPool::run(std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  // A non-exclusive pool only fails to start a thread when it has none; the
  // task then waits in the queue for the next one.
  g_thread_pool_push(m_pool, owned.release(), nullptr);
}

void WorkerPool::work(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
}

}  // namespace wshell::gtk
