// Semantic versions (major.minor.patch, a pre-release part, build metadata),
// as the configuration and the package name them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace wshell {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease;
  std::string buildMetadata;
  static Result<SemanticVersion> parse(std::string_view text);
  bool operator==(const SemanticVersion&) const = default;
};

}  // namespace wshell
