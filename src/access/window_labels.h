// The main window's label, written once: the capability grants its pages,
// the window record gives the window this label, and the start-up hook finds
// the window by it. A second spelling would let the grant and the window
// drift apart, and the main window's pages would lose every command.
#pragma once

#include <string_view>

namespace qerp::access {

inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace qerp::access
