// The workers that run commands off the run loop: every task runs, one
// thread keeps the order of posting, and going away waits for what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/core/worker_pool.h"

namespace wshell {
namespace {

// Each test posts closures that write to locals of the test, then reads those locals once the pool
// is gone. The locals are declared before the pool, so they outlive it and its tasks. Ending the
// pool's scope, or resetting the optional, is what makes the results complete before they are
// checked.
TEST(WorkerPool, RunsEveryTaskAndWaitsForTheQueuedOnesWhenItGoes) {
  std::atomic<int> ran = 0;
  std::mutex lock;
  std::vector<std::thread::id> threads;
  {
    WorkerPool pool(3);
    for (int i = 0; i < 200; ++i) {
      pool.run([&] {
        ++ran;
        const std::lock_guard guard(lock);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }
  EXPECT_EQ(ran, 200);
  for (const auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(WorkerPool, OneThreadRunsTasksInTheOrderPosted) {
  std::mutex lock;
  std::vector<int> order;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 50; ++i) {
      // The index is captured by value because the loop has usually moved on when the task runs.
      pool.run([&, i] {
        const std::lock_guard guard(lock);
        order.push_back(i);
      });
    }
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(WorkerPool, ATaskWaitsWhileEveryThreadIsBusyAndRunsOnceOneIsFree) {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  bool released = false;
  bool thirdRan = false;
  std::optional<WorkerPool> pool(std::in_place, 2);
  for (int i = 0; i < 2; ++i) {
    pool->run([&] {
      std::unique_lock guard(lock);
      ++running;
      changed.notify_all();
      // Waiting gives up the lock, so the second task and the test thread can get in while this
      // worker stays occupied.
      changed.wait(guard, [&] { return released; });
    });
  }
  {
    std::unique_lock guard(lock);
    // Without this wait the third task could be unrun merely because no worker had started yet.
    changed.wait(guard, [&] { return running == 2; });
  }
  pool->run([&] {
    const std::lock_guard guard(lock);
    thirdRan = true;
  });
  {
    const std::lock_guard guard(lock);
    // A fatal assertion here would leave before the release, with both workers still waiting.
    EXPECT_FALSE(thirdRan);  // both threads are held
    released = true;
  }
  changed.notify_all();
  pool.reset();
  EXPECT_TRUE(thirdRan);
}

}  // namespace
}  // namespace wshell
