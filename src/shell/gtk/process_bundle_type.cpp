// The running executable on Linux is /proc/self/exe; Debian's package
// database keeps its file lists in /var/lib/dpkg/info.
#include <filesystem>
#include <system_error>

#include "shell/core/families/bundle_type.h"
#include "shell/core/platform.h"

namespace wshell {

std::optional<std::string> bundleTypeOfThisProcess(std::string_view packageName) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return bundleTypeOf(executable, packageName, "/var/lib/dpkg/info");
}

}  // namespace wshell
