// Where a page window opens on its monitor. Window managers on Linux keep a
// new window on screen themselves; Windows puts it exactly where it is told,
// so a window larger than the work area (1200 × 800 logical pixels at 150 %
// on a 1080-pixel screen) would open with its title bar above the screen,
// where it cannot be dragged. Neutral geometry, used by the Win32 backend.
#pragma once

#include "shell/core/events.h"

namespace wshell {

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

// A window of outer size `wanted`, never smaller than `least`, centred on the
// work area `work`: shrunk to the work area in each direction where it is
// larger (but not below `least`), centred where it fits, and with its top or
// left edge on the work area's where it does not, so that the title bar and
// the window menu stay on screen.
PhysicalRect centredPlacement(const PhysicalRect& work, PhysicalSize wanted, PhysicalSize least);

}  // namespace wshell
