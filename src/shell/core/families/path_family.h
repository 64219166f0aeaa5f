// The `path` command family: the user's well-known folders and the
// application's own folders (named after its identifier), and the text
// operations on paths that pages need to build file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/path_text.h"
#include "shell/core/known_folders.h"
#include "shell/core/result.h"

namespace wshell {

// The folder a page names in resolve_directory's `directory` ("download",
// "appData", ...), worked out from `folders` and the application's identifier
// and joined by `rules`.
Result<std::string> resolveDirectory(paths::Rules rules, std::string_view directory, const KnownFolders& folders,
                                     std::string_view identifier);

class PathFamily final : public BuiltinCommandFamily<BuiltinFamily::Path> {
 public:
  // `folders` must outlive the family. The text operations follow `rules`.
  PathFamily(const KnownFolders& folders, std::string identifier, paths::Rules rules = paths::kNativeRules)
      : m_rules(rules), m_folders(folders), m_identifier(std::move(identifier)) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  paths::Rules m_rules;
  const KnownFolders& m_folders;
  std::string m_identifier;
};

}  // namespace wshell
