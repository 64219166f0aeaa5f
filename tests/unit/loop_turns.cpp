#include "unit/loop_turns.h"

#include <deque>
#include <functional>
#include <utility>

#include "shell/core/dispatch.h"

namespace looptest {
namespace {

// The tests run on one thread; the queue is the loop's, as a backend's is.
std::deque<std::function<void()>>& queued() {
  static std::deque<std::function<void()>> tasks;
  return tasks;
}

}  // namespace

std::size_t runTurn() {
  std::deque<std::function<void()>> turn = std::exchange(queued(), {});
  for (auto& task : turn) task();
  return turn.size();
}

std::size_t runAllTurns() {
  std::size_t turns = 0;
  while (!queued().empty()) {
    runTurn();
    ++turns;
  }
  return turns;
}

}  // namespace looptest

void wshell::dispatchToLoop(std::function<void()> task) { looptest::queued().push_back(std::move(task)); }
