// A family of commands that the bridge dispatches to: a built-in family of the
// window shell (window, app, path, ...) or a plug-in. The bridge decides every
// call before it reaches a family; a family only runs the command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/access_table.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

namespace wshell {

// One document shown in a web view: a new id each time a web view commits a
// document (or loses its web process), never reused within a run. 0: none.
using PageId = std::uint64_t;

// Who made a call, as the bridge established it (never as the page claims).
struct Caller {
  std::string windowLabel;
  std::string webviewLabel;
  // The document that called: a new id whenever a web view loads a new
  // document, never reused within a run. What a page registers (event
  // listeners, resources) belongs to this id and goes with it. 0: unknown.
  PageId page = 0;
  // Whether the call came from the top document of its web view rather than
  // from a frame inside it.
  bool topFrame = true;
  // The grants of the access table that let the call through, in table order.
  std::vector<CommandGrant> grants;
};

// A command's answer: JSON (null when there is nothing to return) or a failure text.
using Reply = Result<Json>;

enum class CommandThread {
  Main,        // run on the run-loop thread
  Background,  // run off the run-loop thread; the reply is dispatched back onto the loop
};

class CommandFamily {
 public:
  virtual ~CommandFamily() = default;

  // The family name in command names: `plugin:<name>|...`.
  virtual std::string_view name() const = 0;

  // Where `command` runs. Only asked for commands that passed the access check.
  virtual CommandThread threadFor(std::string_view command) const {
    (void)command;
    return CommandThread::Main;
  }

  // Runs `command` with `args`. std::nullopt means the family has no such
  // command (the bridge answers "Command <command> not found"). Must be safe
  // to call from the thread threadFor() names.
  virtual std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) = 0;
};

}  // namespace wshell
