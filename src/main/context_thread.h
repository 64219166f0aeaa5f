// A thread of the program's own with a fixed name and stack size, started and
// waited for in one call (the application context is built on one).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "shell/core/result.h"

namespace qerp {

// Runs `body` on a new thread named `name` whose stack is exactly
// `stackBytes`, and waits for it to end, with no time limit. An error means
// the system refused to start the thread; its text is the system's.
using ThreadRunner =
    std::function<wshell::Result<void>(std::string_view name, std::size_t stackBytes, const std::function<void()>& body)>;

// The system's threads (POSIX), with the stack size set through the thread's
// attributes.
wshell::Result<void> runOnOwnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body);

}  // namespace qerp
