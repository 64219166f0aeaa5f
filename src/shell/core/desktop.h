// What a backend's toolkit tells of the desktop, in physical pixels: its
// monitors and the pointer. Declared once here, defined by each backend
// (gtk/windowing.cpp, win32/windowing.cpp) over its own system.
#pragma once

#include <optional>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/result.h"
#include "shell/core/windowing.h"

namespace wshell {

// Every monitor, in the system's order.
std::vector<Monitor> desktopMonitors();
// Unset when the system names no primary monitor.
std::optional<Monitor> primaryDesktopMonitor();
// An error where the system does not tell.
Result<PhysicalPosition> pointerPosition();

}  // namespace wshell
