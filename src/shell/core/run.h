// run(): builds the application from the configured builder and the context,
// runs the platform's loop until the last window has gone, and says how the
// run ended. It neither throws nor ends the process: the caller does.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/builder.h"
#include "shell/core/records.h"
#include "shell/core/result.h"

namespace wshell {

// What a build hands the shell beside the builder and the context.
struct RunSettings {
  // A PEM certificate trusted for the frontend URL's host alone, on top of the
  // system's trust (demo and test builds against a local stand-in). Empty:
  // none; TLS is verified normally either way.
  std::string_view trustedCertificatePem;
};

// Why a run failed.
struct RunError {
  enum class Stage {
    // The application could not be built: a plug-in failed to initialise, or
    // the loop or its windowing could not be created.
    Building,
    // A fatal error (or any exception) while the loop ran; the message is
    // the whole report ("Failed to setup app: ...").
    Running,
  };
  Stage stage;
  std::string message;
};

// The exit code of a run that ended normally (the last window closed, or
// another launch of the application took over), or why it failed.
Result<int, RunError> run(AppBuilder builder, ApplicationContext context, const RunSettings& settings);

}  // namespace wshell
