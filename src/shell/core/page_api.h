// The page side of the bridge: the script that defines `window.__wshell__`
// in every page and frame (kept as JavaScript in page_api.js).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/core/families/event_registry.h"

namespace wshell {

// The page API with this run's invoke key and the core's endpoint
// (kCallEndpoint) in it: the first script of every page and frame.
std::string pageApiScript(std::string_view invokeKey);

// The script that hands `event` to `listeners` of one page in one push
// (runCallbacks): its payload is in it once, whatever their number.
std::string eventScript(const EmittedEvent& event, std::span<const ListenerRef> listeners);

}  // namespace wshell
