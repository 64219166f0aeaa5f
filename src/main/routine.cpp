#include "main/routine.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "build_settings.h"
#include "config/application_context.h"
#include "main/hooks.h"
#include "link_opening/link_opening_plugin.h"
#include "shell/core/fatal.h"
#include "shell/core/process_services.h"
#include "main/start.h"

namespace qerp {

ProgramParts standardParts() {
  return ProgramParts{
      .makeLinkOpeningPlugin = [] { return makeLinkOpeningPlugin(wshell::makeSystemOpener()); },
      .setupHook = setupHook,
      .windowEventHook = windowEventHook,
      .runContextThread = wshell::runOnOwnThread,
      .buildContext = buildApplicationContext,
      .runSettings = {.trustedCertificatePem = build::kTrustedCertificatePem},
  };
}

int mainRoutine(ProgramParts parts) {
  wshell::AppBuilder builder;
  builder.plugin(parts.makeLinkOpeningPlugin());
  builder.setup(std::move(parts.setupHook));
  builder.onWindowEvent(std::move(parts.windowEventHook));

  // The context is built on its own thread with a fixed 8 MiB stack while this
  // thread waits; the two share nothing until the thread has ended. Any
  // exception there is a fatal error of that thread: it writes its report and
  // the thread ends, since one leaving the thread's body would abort.
  std::optional<wshell::ApplicationContext> context;
  auto started = parts.runContextThread(kContextThreadName, kContextThreadStackBytes, [&] {
    try {
      context.emplace(parts.buildContext(wshell::EmbeddedAssets{}));
    } catch (...) {
      reportCaughtException();
    }
  });
  if (!started) throw wshell::FatalError("unable to create thread with 8MiB stack: " + started.error().message);
  if (!context) {
    // That thread has written its own report; nothing is unwound or released.
    reportFatalError("the application context failed with a fatal error during its creation");
    std::_Exit(wshell::kFatalExitCode);
  }

  auto ran = wshell::run(std::move(builder), std::move(*context), parts.runSettings);
  if (ran) return *ran;
  const wshell::RunError& error = ran.error();
  throw wshell::FatalError(error.stage == wshell::RunError::Stage::Building
                               ? "running the application failed: " + error.message
                               : error.message);
}

}  // namespace qerp
