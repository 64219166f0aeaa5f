// The plug-in interface of the window shell. A plug-in is a command family
// (`plugin:<name>|<command>`, see command.h) that also contributes a script
// for every page, a set-up step run when the application is built, and a hook
// for the exit event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

namespace wshell {

class Plugin : public CommandFamily {
 public:
  // Set-up, run once while the application is built, before the loop starts.
  // `settings` is the plug-in's entry of `pluginSettings`, or nullptr when it
  // has none. An error fails the build of the application.
  virtual Result<void> initialize(const Json* settings) = 0;

  // Script added to every page the windows load (empty: none).
  virtual std::string_view pageScript() const { return {}; }

  // The application is exiting.
  virtual void onExit() {}
};

}  // namespace wshell
