// The page side of the bridge: the script that defines `window.__wshell__`
// in every page and frame (kept as JavaScript in page_api.js).
#pragma once

#include <string>
#include <string_view>

namespace wshell {

// The page API with this run's invoke key and the backend's endpoint in it:
// the first script of every page and frame.
std::string pageApiScript(std::string_view invokeKey);

}  // namespace wshell
