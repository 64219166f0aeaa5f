// The GPU check that chooses the engine's renderer, on device folders of the
// test's own, and the renderer variables a user set left alone.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/gtk/render_node.h"

namespace wshell::gtk {
namespace {

namespace fs = std::filesystem;

// Each case builds its own device folder under a root named after the process id, so the result
// doesn't depend on the machine's real devices. A plain file plays a node that opens.
TEST(RenderNode, UsableOnlyWhenARenderNodeOpensForReadingAndWriting) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool usable;
  } cases[] = {
      {"no device folder", {}, {}, false},
      {"a card but no render node", {"card0"}, {}, false},
      {"a render node", {"card0", "renderD128"}, {}, true},
      {"a render node that does not open for writing", {"card0"}, {"renderD128"}, false},
  };
  const fs::path root = fs::temp_directory_path() / ("wshell-render-node-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the third case's file renderD128 would still be there when the fourth needs a
    // folder of that name.
    fs::remove_all(root);
    const fs::path dri = root / "dri";
    // The first case lists nothing, so "dri" is never made and the check gets a path that doesn't
    // exist.
    if (!c.files.empty() || !c.folders.empty()) fs::create_directories(dri);
    for (const auto& file : c.files) std::ofstream(dri / file).put('\0');
    // Opening a folder for writing fails even for root, which permission bits on a file would not
    // ensure.
    for (const auto& folder : c.folders) fs::create_directories(dri / folder);
    EXPECT_EQ(hasUsableRenderNode(dri.string()), c.usable);
  }
  fs::remove_all(root);
}

// The choice is read back from this process's environment, so the cases share state and run in
// order.
TEST(RenderNode, TheUsersRendererChoiceIsLeftAloneAndNothingAdded) {
  const fs::path root = fs::temp_directory_path() / ("wshell-renderer-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dri-none");
  fs::create_directories(root / "dri-gpu");
  std::ofstream(root / "dri-gpu" / "renderD128").put('\0');
  constexpr const char* kDisable = "WEBKIT_DISABLE_DMABUF_RENDERER";
  constexpr const char* kForceShm = "WEBKIT_DMABUF_RENDERER_FORCE_SHM";
  const struct {
    const char* name;
    const char* folder;
    const char* disable;  // set by the user before, nullptr: unset
    const char* forceShm;
    // The other variable has no such column: it must come out as it went in.
    const char* disableAfter;  // expected afterwards
  } cases[] = {
      {"no render node, nothing chosen: the DMA-BUF renderer off", "dri-none", nullptr, nullptr, "1"},
      {"a render node: the engine's default", "dri-gpu", nullptr, nullptr, nullptr},
      {"shared-memory buffers chosen", "dri-none", nullptr, "1", nullptr},
      {"shared-memory buffers chosen with 0", "dri-none", nullptr, "0", nullptr},
      {"the renderer turned on by the user", "dri-none", "0", nullptr, "0"},
      {"the renderer turned off by the user", "dri-gpu", "1", nullptr, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are reset for every case: the first ends with the disable variable at "1",
    // which the second would otherwise inherit as the user's choice.
    for (const auto& [name, value] : {std::pair{kDisable, c.disable}, std::pair{kForceShm, c.forceShm}}) {
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    chooseRenderer((root / c.folder).string());
    const char* disable = std::getenv(kDisable);
    // EXPECT_STREQ accepts null and matches it only with null, so an unset variable is told apart
    // from "0".
    EXPECT_STREQ(disable, c.disableAfter);
    const char* forceShm = std::getenv(kForceShm);
    EXPECT_STREQ(forceShm, c.forceShm);
  }
  ::unsetenv(kDisable);
  ::unsetenv(kForceShm);
  fs::remove_all(root);
}

}  // namespace
}  // namespace wshell::gtk
