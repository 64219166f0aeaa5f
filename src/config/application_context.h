// The application context: the compiled-in configuration record and its
// companions, built once at start-up and handed to the window shell.
#pragma once

#include <array>
#include <string_view>

#include "shell/core/records.h"

namespace qerp {

// The application's icon files, relative to the project's configuration directory.
inline constexpr std::array<std::string_view, 5> kIconFiles = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// Builds the record, the package information, the default window icon and
// the access-control data, and stores `embeddedAssets` (empty in this
// program). Every input is a constant; one that fails to parse throws
// wshell::FatalError.
wshell::ApplicationContext buildApplicationContext(wshell::EmbeddedAssets embeddedAssets);

}  // namespace qerp
