#include "shell/core/families/bundle_type.h"

#include <fstream>
#include <system_error>

namespace wshell {

std::optional<std::string> bundleTypeOf(const std::filesystem::path& executable, std::string_view packageName,
                                        const std::filesystem::path& dpkgInfo) {
  if (packageName.empty() || executable.empty()) return std::nullopt;
  std::ifstream list(dpkgInfo / (std::string(packageName) + ".list"));
  if (!list) return std::nullopt;
  // The list names every file the package installed, one absolute path a line.
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(executable, error);
  if (error) return std::nullopt;
  for (std::string line; std::getline(list, line);) {
    // Comparing file names first spares resolving the path of every other listed file.
    if (line.empty() || std::filesystem::path(line).filename() != executable.filename()) continue;
    // Both sides are resolved, so a path listed through a symbolic link still matches.
    const std::filesystem::path listed = std::filesystem::weakly_canonical(line, error);
    if (!error && listed == wanted) return "deb";
  }
  return std::nullopt;
}

std::string storePackageOf(const std::filesystem::path& executable) {
  const std::filesystem::path bin = executable.parent_path();
  const std::filesystem::path files = bin.parent_path();
  const std::filesystem::path app = files.parent_path();
  if (bin.filename() != "bin" || files.filename() != "files" || app.parent_path() != "/opt/apps") return {};
  return app.filename().string();
}

}  // namespace wshell
