// A page window's menu bar as the window sees it: the native menu it shows,
// and what it hands on: a command chosen on the bar, and a key pressed in
// the window or in its web view (kViewKeyMessage), which may be one of the
// bar's accelerators. Made by the menus (menus.h), kept by the window.
#pragma once

#include <windows.h>

namespace wshell::win32 {

class MenuBar {
 public:
  virtual ~MenuBar() = default;
  virtual HMENU handle() const = 0;
  // WM_COMMAND of one of the bar's items.
  virtual void command(UINT id) = 0;
  // A key went down (the modifiers held now count): whether it was the
  // accelerator of one of the bar's enabled items, which then runs.
  virtual bool keyDown(UINT virtualKey) = 0;
};

}  // namespace wshell::win32
