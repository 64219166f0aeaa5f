// The runtime's start routine around the main routine: it prepares the
// standard streams, runs the routine and turns any exception that unwinds out
// of it into its fatal report on standard error and exit code 101.
#pragma once

#include <functional>
#include <string_view>

#include "shell/core/fatal.h"

namespace qerp {

using wshell::kUnknownExceptionMessage;

// What `routine` returns, or wshell::kFatalExitCode when an exception leaves it.
int startProgram(const std::function<int()>& routine);

// A fatal error's report: its message, as one line on standard error.
void reportFatalError(std::string_view message);

// The fatal report of the exception being handled; call it only inside a
// catch block. An exception of another type than the fatal error's is a
// fault of the program, yet it ends the same way: its what() text is the
// message, and one that carries no text is named as such.
void reportCaughtException();

}  // namespace qerp
