// The plug-in interface of the window shell. A plug-in contributes a command
// family (`plugin:<name>|<command>`), a script for every page, a set-up step
// run when the application is built, and a hook for the exit event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json.h"
#include "result.h"

namespace wshell {

// Who made a call, as the bridge established it (never as the page claims).
struct Caller {
  std::string windowLabel;
  std::string webviewLabel;
};

// A command's answer: JSON (null when there is nothing to return) or a failure text.
using Reply = Result<Json>;

enum class CommandThread {
  Main,        // run on the run-loop thread
  Background,  // run off the run-loop thread; the reply is dispatched back onto the loop
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The family name in command names: `plugin:<name>|...`.
  virtual std::string_view name() const = 0;

  // Set-up, run once while the application is built, before the loop starts.
  // `settings` is the plug-in's entry of `pluginSettings`, or nullptr when it
  // has none. An error fails the build of the application.
  virtual Result<void> initialize(const Json* settings) = 0;

  // Script added to every page the windows load (empty: none).
  virtual std::string_view pageScript() const { return {}; }

  // Where `command` runs. Only asked for commands that passed the access check.
  virtual CommandThread threadFor(std::string_view command) const {
    (void)command;
    return CommandThread::Main;
  }

  // Runs `command` with `args`. std::nullopt means the plug-in has no such
  // command (the bridge answers "Command <command> not found"). Must be safe
  // to call from the thread threadFor() names.
  virtual std::optional<Reply> invoke(std::string_view command, const Json& args, const Caller& caller) = 0;

  // The application is exiting.
  virtual void onExit() {}
};

}  // namespace wshell
