#include "start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "shell/core/fatal.h"

namespace qerp {
namespace {

// A process started without standard streams gets /dev/null in their place:
// otherwise the first file or socket the engine opens would take descriptor
// 1 and receive our diagnostic lines.
void attachMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened == -1) continue;
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void prepareProcess() {
  attachMissingStandardStreams();
  // A reader that went away must not end the process: a failed write of a
  // diagnostic line is dropped, like any other write failure.
  std::signal(SIGPIPE, SIG_IGN);
  // Diagnostics are written out at each line feed, also into files and pipes.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace

void reportFatalError(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void reportCaughtException() {
  try {
    throw;
  } catch (const std::exception& error) {  // the fatal error's type among them
    reportFatalError(error.what());
  } catch (...) {
    reportFatalError(kUnknownExceptionMessage);
  }
}

int startProgram(const std::function<void()>& routine) {
  prepareProcess();
  // Whatever reaches the entry ends here, not in std::terminate's abort. A
  // std::bad_alloc is caught too; should its report fail to allocate, that
  // second one does abort.
  try {
    routine();
  } catch (...) {
    reportCaughtException();
    return wshell::kFatalExitCode;
  }
  return 0;
}

}  // namespace qerp
