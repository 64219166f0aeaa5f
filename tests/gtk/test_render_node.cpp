// The GPU check that chooses the engine's renderer, on device folders of the
// test's own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/gtk/render_node.h"

namespace wshell::gtk {
namespace {

namespace fs = std::filesystem;

TEST(RenderNode, UsableOnlyWhenARenderNodeOpensForReadingAndWriting) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    // Names created as directories: opening one for writing fails even for root, whom permission
    // bits on a plain file would not stop.
    std::vector<std::string> folders;
    bool usable;
  } cases[] = {
      {"no device folder", {}, {}, false},
      {"a card but no render node", {"card0"}, {}, false},
      {"a render node", {"card0", "renderD128"}, {}, true},
      {"a render node that does not open for writing", {"card0"}, {"renderD128"}, false},
  };
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("wshell-render-node-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the third case's renderD128 file would still be there when the fourth needs a
    // directory of that name.
    fs::remove_all(root);
    const fs::path dri = root / "dri";
    // With both lists empty, as in the first case, the path checked below does not exist at all.
    if (!c.files.empty() || !c.folders.empty()) fs::create_directories(dri);
    for (const auto& file : c.files) std::ofstream(dri / file).put('\0');
    for (const auto& folder : c.folders) fs::create_directories(dri / folder);
    // A mismatch does not end the test, so the later cases and the final removal still run.
    EXPECT_EQ(hasUsableRenderNode(dri.string()), c.usable);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace wshell::gtk
