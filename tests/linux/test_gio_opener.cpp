// Launches observed end to end. Every program the tests start is a recorder
// script that writes the arguments it received into a FIFO; the test waits on
// that FIFO, so it sees exactly what reached the program.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link_opening/link_opening_plugin.h"
#include "shell/core/platform.h"

namespace {

namespace fs = std::filesystem;
using wshell::Json;

// A folder of this test run, with the programs, the XDG data and config
// folders and the FIFOs; removed at the end. Set up before anything uses GIO,
// which reads the XDG variables once.
class LaunchEnvironment : public ::testing::Environment {
 public:
  static const fs::path& root() { return s_root; }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qerp-launch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_root = pattern;
    fs::create_directories(s_root / "bin");
    fs::create_directories(s_root / "data" / "applications");
    fs::create_directories(s_root / "config");
    fs::create_directories(s_root / "system-data");
    fs::create_directories(s_root / "system-config");

    // Named programs resolve from our own folder only.
    setenv("PATH", (s_root / "bin").c_str(), 1);
    for (const char* name : {"firefox", "gio", "xdg-open", "google-chrome"}) {
      writeRecorder(s_root / "bin" / name, s_root / "program.fifo");
    }

    // The default handler for https, mailto and tel is our recorder.
    setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (s_root / "system-data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (s_root / "system-config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("GIO_USE_VFS", "local", 1);
    const fs::path handler = s_root / "handler";
    writeRecorder(handler, s_root / "handler.fifo");
    std::ofstream(s_root / "data" / "applications" / "qerp-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler.string() << " %u\n"
        << "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n";
    std::ofstream(s_root / "config" / "mimeapps.list")
        << "[Default Applications]\n"
        << "x-scheme-handler/https=qerp-test-handler.desktop\n"
        << "x-scheme-handler/mailto=qerp-test-handler.desktop\n"
        << "x-scheme-handler/tel=qerp-test-handler.desktop\n";
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(s_root, ignored);
  }

 private:
  // A script that writes its arguments, each ended by a NUL byte, to `fifo`.
  static void writeRecorder(const fs::path& path, const fs::path& fifo) {
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << fifo.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  static inline fs::path s_root;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LaunchEnvironment);

// A FIFO the recorder writes to, open for reading before the launch.
class Recording {
 public:
  explicit Recording(const fs::path& path) : m_path(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m_fd, 0) << std::strerror(errno);
  }
  ~Recording() {
    if (m_fd >= 0) close(m_fd);
    unlink(m_path.c_str());
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // The arguments the program received. Waits until it has written them and
  // closed the FIFO; the guard only keeps a lost launch from hanging the test.
  std::vector<std::string> arguments() {
    std::string bytes;
    bool connected = false;
    for (;;) {
      pollfd waiting{m_fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, 30'000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        ADD_FAILURE() << "the program wrote nothing";
        return {};
      }
      char buffer[4096];
      const ssize_t got = read(m_fd, buffer, sizeof buffer);
      if (got > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
        connected = true;
      } else if (got == 0 && connected) {
        break;
      } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
        ADD_FAILURE() << std::strerror(errno);
        return {};
      }
    }
    std::vector<std::string> args;
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(bytes.substr(start, end - start));
    }
    return args;
  }

 private:
  fs::path m_path;
  int m_fd = -1;
};

std::unique_ptr<wshell::Plugin> setUpPlugin() {
  auto plugin = qerp::makeLinkOpeningPlugin(wshell::makeSystemOpener());
  EXPECT_TRUE(plugin->initialize(nullptr));
  return plugin;
}

std::string open(wshell::Plugin& plugin, Json args) {
  std::optional<wshell::Reply> reply = plugin.invoke("open", std::move(args), wshell::Caller{"main", "main"});
  if (!reply) return "(no such command)";
  return *reply ? reply->value().dump() : reply->error().message;
}

const std::string kAwkwardLink = R"(https://例子.测试/订单 1?q="a b"&r='c'&s=\x$HOME;`id`)";

TEST(LinuxLaunch, NamedProgramGetsTheLinkAsItsOnlyArgument) {
  auto plugin = setUpPlugin();
  const struct {
    const char* with;
    std::vector<std::string> received;
  } cases[] = {
      {"FireFox", {kAwkwardLink}},
      {"google chrome", {kAwkwardLink}},
      {"xdg-open", {kAwkwardLink}},
      {"gio", {"open", kAwkwardLink}},  // `gio open <link>`
  };
  for (const auto& [with, received] : cases) {
    Recording recording(LaunchEnvironment::root() / "program.fifo");
    ASSERT_EQ(open(*plugin, {{"path", kAwkwardLink}, {"with", with}}), "null") << with;
    EXPECT_EQ(recording.arguments(), received) << with;
  }
}

TEST(LinuxLaunch, DefaultHandlerGetsTheLinkUnchanged) {
  auto plugin = setUpPlugin();
  const struct {
    std::string link;
    Json with;
  } cases[] = {
      {kAwkwardLink, nullptr},
      {"mailto:someone@example.com?subject=Order 7&body=\"hi\"", nullptr},
      {"tel:010 8888 6666", nullptr},
      {"https://ab/open-means-the-default-handler", "open"},
      {"https://ab/and-so-does-start", "START"},
  };
  for (const auto& [link, with] : cases) {
    Recording recording(LaunchEnvironment::root() / "handler.fifo");
    Json args = {{"path", link}};
    if (!with.is_null()) args["with"] = with;
    ASSERT_EQ(open(*plugin, args), "null") << link;
    EXPECT_EQ(recording.arguments(), std::vector<std::string>{link});
  }
}

TEST(LinuxLaunch, FailuresCarryTheSystemsError) {
  auto plugin = setUpPlugin();
  // Not on this test's PATH.
  EXPECT_EQ(open(*plugin, {{"path", "https://ab"}, {"with", "safari"}}),
            "Scoped shell IO error: No such file or directory (os error 2)");
  // A link holding a NUL byte would reach the system cut short.
  EXPECT_EQ(open(*plugin, {{"path", std::string("https://ab\0/rest", 16)}}),
            "Scoped shell IO error: Invalid argument (os error 22)");
  // No handler is registered for http here.
  EXPECT_EQ(open(*plugin, {{"path", "http://ab"}}), "Scoped shell IO error: Operation not supported (os error 95)");
}

}  // namespace
