// The running executable on Linux is /proc/self/exe; Debian's package
// database keeps its file lists in /var/lib/dpkg/info. The executable is the
// Debian package's (under /usr) or the app store's package's, which is named
// after the folder it installs into: /opt/apps/<package>/files/bin/.
#include <filesystem>
#include <system_error>

#include "shell/core/families/bundle_type.h"
#include "shell/core/platform.h"

namespace wshell {

namespace {

// The package that a store layout's path names, or "" for any other path.
std::string storePackageOf(const std::filesystem::path& executable) {
  const std::filesystem::path bin = executable.parent_path();
  const std::filesystem::path files = bin.parent_path();
  const std::filesystem::path app = files.parent_path();
  if (bin.filename() != "bin" || files.filename() != "files" || app.parent_path() != "/opt/apps") return {};
  return app.filename().string();
}

}  // namespace

std::optional<std::string> bundleTypeOfThisProcess(std::string_view packageName) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  if (auto type = bundleTypeOf(executable, packageName, "/var/lib/dpkg/info")) return type;
  return bundleTypeOf(executable, storePackageOf(executable), "/var/lib/dpkg/info");
}

}  // namespace wshell
