// Opening links on Linux. The default handler is the one GIO chooses for the
// link's scheme from the user's registered applications (what `gio open`
// would start). A named program is started directly, never through a shell,
// with the link as its single argument; it is not waited for, and a thread
// of its own collects it when it ends so that it never lingers as a zombie.
//
// What the program names mean here: `open` and `start` are the desktop
// opening commands of other systems (on Debian `open` is even a console
// tool), so both mean the default handler; `gio` means `gio open`; every
// other name is started as the program of that name found on PATH.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/core/os_error.h"
#include "shell/core/platform.h"
#include "shell/gtk/gobject_ptr.h"

extern char** environ;

namespace wshell {

namespace {

Error osError(int code) { return wshell::osError(g_strerror(code), code); }

// GIO reports its failures in its own codes. Name a system error that GIO
// maps to the same code (the one whose text GIO used, when there is one), and
// EIO for the codes GIO keeps for anything else.
Error gioError(const GError& error) {
  int code = EIO;
  if (error.domain == G_IO_ERROR && error.code != G_IO_ERROR_FAILED) {
    int mapped = 0;
    for (int candidate = 1; candidate < 256; ++candidate) {
      if (g_io_error_from_errno(candidate) != error.code) continue;
      if (std::strcmp(g_strerror(candidate), error.message) == 0) {
        mapped = candidate;
        break;
      }
      if (mapped == 0) mapped = candidate;
    }
    if (mapped != 0) code = mapped;
  }
  return wshell::osError(error.message, code);
}

// A link reaches the system as C text: one holding a NUL byte would arrive
// cut short, so it is refused rather than opened as something else.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

class SpawnAttributes {
 public:
  SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attr) == 0; }
  ~SpawnAttributes() {
    if (m_ok) posix_spawnattr_destroy(&m_attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return m_ok ? &m_attr : nullptr; }

 private:
  posix_spawnattr_t m_attr{};
  bool m_ok = false;
};

class GioOpener final : public SystemOpener {
 public:
  Result<void> openWithDefault(const std::string& path) override {
    if (holdsNul(path)) return osError(EINVAL);
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(path.c_str(), nullptr, &raw);
    gtk::GErrorHandle error(raw);
    if (launched) return {};
    if (error == nullptr) return osError(EIO);
    return gioError(*error);
  }

  Result<void> openWith(const std::string& program, const std::string& path) override {
    if (program == "open" || program == "start") return openWithDefault(path);
    if (holdsNul(path)) return osError(EINVAL);
    std::vector<std::string> argv{program};
    if (program == "gio") argv.emplace_back("open");
    argv.push_back(path);
    return spawnDetached(argv);
  }

 private:
  static Result<void> spawnDetached(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The program starts with the default signal handling and an empty
    // signal mask, whatever this process has set for itself.
    SpawnAttributes attributes;
    if (attributes.get() == nullptr) return osError(ENOMEM);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], nullptr, attributes.get(), argv.data(), environ);
    if (failed != 0) return osError(failed);

    try {
      std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // The program runs: the link is open. Only its exit status will
      // linger, which cannot be helped without a thread to collect it.
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<SystemOpener> makeSystemOpener() { return std::make_unique<GioOpener>(); }

}  // namespace wshell
