// A few threads that run closures off the run loop (commands that wait for
// the system, the parsing of large calls), in the order posted when one is
// free. Threads start as work arrives, up to the limit; going away runs what
// is queued and waits for every thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wshell {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // `task` must not throw.
  void run(std::function<void()> task);

 private:
  void work();

  const std::size_t m_limit;
  std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_queue;
  std::size_t m_idle = 0;
  bool m_stopping = false;
  // Last, so that the threads go before the state they use.
  std::vector<std::jthread> m_threads;
};

}  // namespace wshell
