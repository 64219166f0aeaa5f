// The main routine: configures the window shell's application builder (the
// link-opening plug-in, the start-up hook, the window-event hook), builds the
// application context on a thread of its own and hands both to the shell.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/core/builder.h"
#include "shell/core/records.h"
#include "shell/core/plugin.h"
#include "shell/core/result.h"
#include "shell/core/run.h"

namespace qerp {

// Runs `body` on a new thread named `name` whose stack is exactly
// `stackBytes`, and waits for it to end, with no time limit. An error means
// the system refused to start the thread; its text is the system's.
using ThreadRunner =
    std::function<wshell::Result<void>(std::string_view name, std::size_t stackBytes, const std::function<void()>& body)>;

inline constexpr std::string_view kContextThreadName = "app-context";
inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;

// The pieces the main routine puts together. The shipped program always uses
// standardParts(); test programs replace one piece to reach a failure path.
struct ProgramParts {
  std::function<std::unique_ptr<wshell::Plugin>()> makeLinkOpeningPlugin;
  wshell::SetupHook setupHook;
  wshell::WindowEventListener windowEventHook;
  ThreadRunner runContextThread;
  std::function<wshell::ApplicationContext(wshell::EmbeddedAssets)> buildContext;
  wshell::RunSettings runSettings;
};

ProgramParts standardParts();

// Returns the exit code of a run that ended normally; a failure to build the
// application or to run it is thrown as wshell::FatalError, and a failed
// context creation ends the process at once with exit code 101.
int mainRoutine(ProgramParts parts);

}  // namespace qerp
