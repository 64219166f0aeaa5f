// GTK and GDK answer in logical pixels; the shell's events and commands speak
// physical ones, scaled by the factor of the window or monitor concerned.
#pragma once

#include <algorithm>
#include <cstdint>

#include "shell/core/events.h"

namespace wshell::gtk {

inline PhysicalSize physicalSize(int width, int height, int scale) {
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                      static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

inline PhysicalPosition physicalPosition(int x, int y, int scale) { return PhysicalPosition{x * scale, y * scale}; }

}  // namespace wshell::gtk
