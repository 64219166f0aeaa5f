// The JSON forms in which commands and forwarded window events report
// geometry and themes: physical pixels as {width, height} and {x, y}, a
// monitor as {name, position, size, workArea: {position, size}, scaleFactor},
// the theme as "light" or "dark".
#pragma once

#include <string_view>

#include "shell/core/events.h"
#include "shell/core/windowing.h"
#include "shell/core/json.h"

namespace wshell {

Json toJson(PhysicalSize size);
Json toJson(PhysicalPosition position);
Json toJson(const Monitor& monitor);
Json toJson(Theme theme);

std::string_view themeName(Theme theme);

}  // namespace wshell
