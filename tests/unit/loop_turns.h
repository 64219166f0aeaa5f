// The run loop as the core's unit tests have it, without a toolkit: what
// dispatchToLoop hands over waits in a queue until the test runs the loop's
// next turn, so a test sees exactly what happens at once and what later.
#pragma once

#include <cstddef>

namespace looptest {

// Runs the tasks dispatched before this call (those they dispatch wait for
// the turn after); how many ran.
std::size_t runTurn();

// Runs turns until none is left; how many turns ran.
std::size_t runAllTurns();

}  // namespace looptest
