// The runtime's start routine around the main routine: it prepares the
// standard streams, runs the routine and turns a fatal error that unwinds out
// of it into its report on standard error and exit code 101.
#pragma once

#include <functional>
#include <string_view>

namespace qerp {

// 0 when `routine` returns, wshell::kFatalExitCode when a fatal error leaves it.
int startProgram(const std::function<void()>& routine);

// A fatal error's report: its message, as one line on standard error.
void reportFatalError(std::string_view message);

}  // namespace qerp
