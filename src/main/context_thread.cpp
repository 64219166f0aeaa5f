/*
 * Runs a callable on a new POSIX thread with the requested stack size and blocks the caller until
 * it ends. The new thread names itself, then calls the body; a failure before it exists comes back
 * as error text.
 */
#include "context_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace qerp {
namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
};

// Nothing here catches an exception from the body, so one that escapes it ends the whole process.
void* threadMain(void* raw) {
  const auto* start = static_cast<const ThreadStart*>(raw);
  // Linux keeps at most 15 bytes of a thread's name.
  const std::string shortName = start->name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortName.c_str());
  (*start->body)();
  return nullptr;
}

// pthread calls return their error code instead of setting errno; on Linux, 11 ends the text with
// "(os error 11)".
std::string systemError(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

// Owns initialised thread attributes.
class ThreadAttributes {
 public:
  ThreadAttributes() { m_status = pthread_attr_init(&m_attributes); }
  ~ThreadAttributes() {
    // Only attributes whose initialisation succeeded may be destroyed.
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

wshell::Result<void> runOnOwnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
  ThreadAttributes attributes;
  if (attributes.status() != 0) return wshell::fail(systemError(attributes.status()));
  if (int rc = pthread_attr_setstacksize(attributes.get(), stackBytes); rc != 0) return wshell::fail(systemError(rc));

  ThreadStart start{std::string(name), &body};
  pthread_t thread{};
  if (int rc = pthread_create(&thread, attributes.get(), &threadMain, &start); rc != 0)
    return wshell::fail(systemError(rc));
  // The thread borrows `start` and `body` by pointer, so this frame must outlive it.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace qerp
