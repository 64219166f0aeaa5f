/*
 * Turns sizes, positions, monitors and themes into JSON, the monitor form being built from the
 * size and position forms so that they stay alike.
 */
#include "shell/core/families/shapes.h"

namespace wshell {

Json toJson(PhysicalSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

Json toJson(PhysicalPosition position) { return Json{{"x", position.x}, {"y", position.y}}; }

Json toJson(const Monitor& monitor) {
  // Every key is present in each reply; a monitor without a name reports null there.
  return Json{
      {"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
      {"position", toJson(monitor.position)},
      {"size", toJson(monitor.size)},
      {"workArea", Json{{"position", toJson(monitor.workAreaPosition)}, {"size", toJson(monitor.workAreaSize)}}},
      {"scaleFactor", monitor.scaleFactor},
  };
}

Json toJson(Theme theme) { return Json(themeName(theme)); }

std::string_view themeName(Theme theme) {
  switch (theme) {
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
  }
  // Reached only by a value that neither case covers, which then reads as light.
  return "light";
}

}  // namespace wshell
