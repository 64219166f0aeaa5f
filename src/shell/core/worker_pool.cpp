#include "shell/core/worker_pool.h"

#include <utility>

namespace wshell {

WorkerPool::WorkerPool(int threads) : m_limit(threads < 1 ? 1 : static_cast<std::size_t>(threads)) {}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  m_posted.notify_all();
  m_threads.clear();  // joins, once the queue is empty
}

void WorkerPool::run(std::function<void()> task) {
  bool start = false;
  {
    const std::lock_guard lock(m_lock);
    m_queue.push_back(std::move(task));
    start = m_idle == 0 && m_threads.size() < m_limit;
    // Counted as busy at once, so that the next post does not count on it.
    if (start) m_threads.emplace_back([this] { work(); });
  }
  if (!start) m_posted.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(m_lock);
  while (true) {
    if (m_queue.empty()) {
      if (m_stopping) return;
      ++m_idle;
      m_posted.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      --m_idle;
      continue;
    }
    std::function<void()> task = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace wshell
