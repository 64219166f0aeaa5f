// The running executable on Linux is /proc/self/exe; Debian's package
// database keeps its file lists in /var/lib/dpkg/info. The executable is the
// Debian package's (under /usr) or the app store's package's, which is named
// after the folder it installs into: /opt/apps/<package>/files/bin/.
#include <filesystem>
#include <system_error>

#include "shell/core/families/bundle_type.h"
#include "shell/core/platform.h"

namespace wshell {

std::optional<std::string> bundleTypeOfThisProcess(std::string_view packageName) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  if (auto type = bundleTypeOf(executable, packageName, "/var/lib/dpkg/info")) return type;
  return bundleTypeOf(executable, storePackageOf(executable), "/var/lib/dpkg/info");
}

}  // namespace wshell
