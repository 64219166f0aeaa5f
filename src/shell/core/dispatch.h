// The one way onto the run loop's thread: work finished on another thread
// (a command run on a worker, a read that waits for the next turn) comes
// back through dispatchToLoop. Each backend defines it over its loop.
#pragma once

#include <functional>

namespace wshell {

// Runs `task` on the run loop's thread at the loop's next turn. Callable from
// any thread; never runs `task` on the calling thread.
void dispatchToLoop(std::function<void()> task);

}  // namespace wshell
