/*
 * Fills a window record with the main window's fixed values; any field not assigned here stays as
 * the record's default construction leaves it.
 */
#include "config/main_window.h"

#include "build_settings.h"

namespace qerp {

wshell::WindowRecord mainWindowRecord() {
  wshell::WindowRecord window;
  window.label = std::string(kMainWindowLabel);
  window.create = true;
  window.url = "index.html";
  window.title = std::string(build::kDisplayName);
  window.width = 1200;
  window.height = 800;
  window.minWidth = 800;
  window.minHeight = 600;
  window.center = true;
  return window;
}

}  // namespace qerp
