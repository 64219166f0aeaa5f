// docs/bridge.md documents every command a page can call: each family's
// section (`### \`family\``) has a table row naming it. The families' lists
// are held to the catalogue by the compiler, so this holds the document to
// both.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "link_opening/link_opening_plugin.h"
#include "shell/core/families/builtin_commands.h"

namespace {

// The names in backticks in the first cell of each table row, by the family
// whose section the row is in.
std::map<std::string, std::set<std::string>, std::less<>> documentedCommands(std::istream& text) {
  std::map<std::string, std::set<std::string>, std::less<>> found;
  std::string family;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("#")) {
      // "### `menu`" or "### `shell`: `open`": the family is the first name in backticks.
      family.clear();
      const auto open = line.find('`');
      const auto close = open == std::string::npos ? open : line.find('`', open + 1);
      if (line.starts_with("### ") && close != std::string::npos) family = line.substr(open + 1, close - open - 1);
      continue;
    }
    if (family.empty() || !line.starts_with("| ")) continue;
    const std::string cell = line.substr(2, line.find('|', 2) - 2);
    for (auto open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const auto close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      found[family].insert(cell.substr(open + 1, close - open - 1));
      open = close;
    }
  }
  return found;
}

TEST(BridgeDocs, DocumentEveryCommandOfEveryFamily) {
  std::ifstream file(QERP_SOURCE_DIR "/docs/bridge.md");
  ASSERT_TRUE(file) << "docs/bridge.md cannot be read";
  const auto documented = documentedCommands(file);

  std::vector<wshell::FamilyCommands> families(std::begin(wshell::kBuiltinCommands),
                                               std::end(wshell::kBuiltinCommands));
  families.push_back({qerp::kLinkOpeningPluginName, qerp::kLinkOpeningCommands});
  for (const wshell::FamilyCommands& family : families) {
    const auto section = documented.find(family.family);
    ASSERT_NE(section, documented.end()) << "docs/bridge.md has no section ### `" << family.family << "`";
    for (std::string_view command : family.commands) {
      EXPECT_TRUE(section->second.contains(std::string(command)))
          << "docs/bridge.md does not document `" << command << "` in its section on `" << family.family << "`";
    }
  }
}

}  // namespace
