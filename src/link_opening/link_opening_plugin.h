// The link-opening plug-in `shell`: its `open` command hands web, mail and
// phone links to the operating system, and its page script turns clicks on
// links meant for a new window into calls of that command. Its other four
// commands exist only to be refused.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/opener.h"
#include "shell/core/plugin.h"

namespace qerp {

inline constexpr std::string_view kLinkOpeningPluginName = "shell";

// The command the plug-in runs; the catalogue grants exactly this
// (src/access/command_tie.cpp). Its process commands are only refused.
inline constexpr std::string_view kLinkOpeningCommands[] = {"open"};

// The plug-in, opening links through `opener`.
std::unique_ptr<wshell::Plugin> makeLinkOpeningPlugin(std::unique_ptr<wshell::SystemOpener> opener);

// The page script, as it is added to every page.
std::string_view linkOpeningPageScript();

}  // namespace qerp
