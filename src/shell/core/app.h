// What the program's hooks see of the running application: windows, looked up
// by label, and the few operations the hooks use on them. Backends implement
// these; nothing here includes a platform header.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/events.h"
#include "shell/core/result.h"

namespace wshell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  // Carried out at once when called on the run-loop thread.
  virtual Result<void> setTitle(std::string_view title) = 0;
};

class App {
 public:
  virtual ~App() = default;
  // The page window labelled `label`: the window holding the web view of that
  // label, accepted only when every web view in it bears the window's own
  // label. nullptr when there is none.
  virtual Window* getWebviewWindow(std::string_view label) = 0;
};

}  // namespace wshell
