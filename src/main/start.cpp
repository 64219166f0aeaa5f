#include "start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

int startProgram(const std::function<void()>& routine) {
  prepareProcess();
  try {
    routine();
  } catch (const wshell::FatalError& error) {
    reportFatalError(error.what());
    return wshell::kFatalExitCode;
  }
  return 0;
}

}  // namespace qerp
