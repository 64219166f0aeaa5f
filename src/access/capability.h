// The application's one grant: the capability `main-capability`, which gives
// the pages of the main window the default sets of the built-in families and
// of the link-opening plug-in.
#pragma once

#include <span>
#include <string_view>

#include "access/window_labels.h"
#include "shell/core/permissions.h"

namespace qerp::access {

struct CapabilityData {
  std::string_view identifier;
  std::string_view description;
  bool local;                                     // covers the application's own pages
  std::span<const std::string_view> remoteUrls;   // remote pages also covered
  std::span<const std::string_view> windows;      // window-label patterns
  std::span<const std::string_view> webviews;     // web-view-label patterns
  std::span<const std::string_view> permissions;  // permission identifiers, in order
};

namespace data {
inline constexpr std::string_view kMainWindows[] = {kMainWindowLabel};
inline constexpr std::string_view kMainPermissions[] = {"core:default", "shell:default"};
}  // namespace data

inline constexpr CapabilityData kMainCapability = {
    .identifier = "main-capability",
    .description = "Main application capabilities",
    .local = true,
    .remoteUrls = {},
    .windows = data::kMainWindows,
    .webviews = {},
    .permissions = data::kMainPermissions,
};

// The capability as the configuration record carries it, its permission
// identifiers validated. Throws FatalError on an identifier that breaks the form.
wshell::Capability buildMainCapability();

}  // namespace qerp::access
