// An X server for the test process alone, and GTK on it: a gtest environment
// that starts Xvfb, learns its display number through -displayfd, and stops it
// at the end of the run. Test binaries that drive the real engine register one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace wshell::test_support {

struct OwnDisplayOptions {
  // A folder name pattern for mkdtemp ("name-XXXXXX"): when given, the XDG
  // data, cache and config folders point at a new folder made from it under
  // the temporary directory, for whatever the engine keeps, and it is removed
  // at the end.
  const char* ownFolders = nullptr;
  // The server's chatter stays out of the test's output, and it holds no pipe
  // of whoever reads that output.
  bool quiet = false;
};

class OwnDisplay : public ::testing::Environment {
 public:
  explicit OwnDisplay(OwnDisplayOptions options = {}) : m_options(options) {}

  void SetUp() override {
    if (m_options.ownFolders != nullptr) {
      std::string folder = (std::filesystem::temp_directory_path() / m_options.ownFolders).string();
      ASSERT_NE(mkdtemp(folder.data()), nullptr);
      m_folders = folder;
      for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) setenv(name, folder.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    if (m_options.quiet) {
      posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    }
    const int spawned = posix_spawnp(&m_server, "Xvfb", &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  void TearDown() override {
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      waitpid(m_server, nullptr, 0);
    }
    if (!m_folders.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folders, ignored);
    }
  }

 private:
  OwnDisplayOptions m_options;
  pid_t m_server = 0;
  std::filesystem::path m_folders;
};

}  // namespace wshell::test_support
