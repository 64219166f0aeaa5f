// The one way work done on another thread comes back to the run loop, and the
// workers that run commands off it. Work is posted as a closure; whatever it
// touches on the loop, it must check there that its target still exists.
#pragma once

#include <glib.h>

#include <functional>

#include "gobject_ptr.h"

namespace wshell::gtk {

// Runs `task` on the run loop's thread, at the loop's next turn. Callable
// from any thread; never runs `task` on the calling thread.
void dispatchToLoop(std::function<void()> task);

// A few threads that run closures off the run loop, in the order posted when
// one is free. Going away waits for the closures already running or queued.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // `task` must not throw.
  void run(std::function<void()> task);

 private:
  static void work(gpointer data, gpointer);
  GThreadPool* m_pool = nullptr;
};

}  // namespace wshell::gtk
