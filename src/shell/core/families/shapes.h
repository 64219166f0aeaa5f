// The JSON forms in which commands and forwarded window events report
// geometry and themes: physical pixels as {width, height} and {x, y}, a
// monitor as {name, position, size, workArea: {position, size}, scaleFactor},
// the theme as "light" or "dark".
#pragma once

#include <string_view>

#include "core/events.h"
#include "core/families/native_windows.h"
#include "core/json.h"

namespace wshell {

Json toJson(PhysicalSize size);
Json toJson(PhysicalPosition position);
Json toJson(const Monitor& monitor);
Json toJson(Theme theme);

std::string_view themeName(Theme theme);

}  // namespace wshell
