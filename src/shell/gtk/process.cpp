// The process and its threads on Linux (POSIX): standard streams, SIGPIPE,
// and a thread of the program's own with a fixed name and stack size.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/core/os_error.h"
#include "shell/core/platform.h"

namespace wshell {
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

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
};

void* threadMain(void* raw) {
  const auto* start = static_cast<const ThreadStart*>(raw);
  // Linux keeps at most 15 bytes of a thread's name.
  const std::string shortName = start->name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortName.c_str());
  (*start->body)();
  return nullptr;
}

Error systemError(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  return osError(strerror_r(code, buffer, sizeof buffer), code);
}

// Owns initialised thread attributes.
class ThreadAttributes {
 public:
  ThreadAttributes() { m_status = pthread_attr_init(&m_attributes); }
  ~ThreadAttributes() {
    if (m_status == 0) pthread_attr_destroy(&m_attributes);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  int status() const { return m_status; }
  pthread_attr_t* get() { return &m_attributes; }

 private:
  pthread_attr_t m_attributes{};
  int m_status = 0;
};

}  // namespace

void prepareProcess() {
  attachMissingStandardStreams();
  // A reader that went away must not end the process: a failed write of a
  // diagnostic line is dropped, like any other write failure.
  std::signal(SIGPIPE, SIG_IGN);
  // Diagnostics are written out at each line feed, also into files and pipes.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

bool writeStandardStream(std::FILE* stream, std::string_view text) {
  // A terminal takes the UTF-8 bytes as they are.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

Result<void> runOnOwnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
  ThreadAttributes attributes;
  if (attributes.status() != 0) return systemError(attributes.status());
  if (int rc = pthread_attr_setstacksize(attributes.get(), stackBytes); rc != 0) return systemError(rc);

  ThreadStart start{std::string(name), &body};
  pthread_t thread{};
  if (int rc = pthread_create(&thread, attributes.get(), &threadMain, &start); rc != 0) return systemError(rc);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace wshell
