#include "main/start.h"

#include <cstdio>
#include <string>

#include "shell/core/fatal.h"
#include "shell/core/process_services.h"

namespace qerp {

void reportFatalError(std::string_view message) {
  std::string line(message);
  line += '\n';
  // As console text on a console: a system's error text may be in any script.
  (void)wshell::writeStandardStream(stderr, line);
}

void reportCaughtException() { reportFatalError(wshell::caughtExceptionMessage()); }

int startProgram(const std::function<int()>& routine) {
  wshell::prepareProcess();
  // Whatever reaches the entry ends here, not in std::terminate's abort. A
  // std::bad_alloc is caught too; should its report fail to allocate, that
  // second one does abort.
  try {
    return routine();
  } catch (...) {
    reportCaughtException();
    return wshell::kFatalExitCode;
  }
}

}  // namespace qerp
