// run(): hands the configured builder and the context to the window shell's
// run loop. It returns only when the application cannot be built (a plug-in
// fails to initialise, the loop or its windowing cannot be created); once the
// loop runs, the process ends from inside it.
#pragma once

#include <string_view>

#include "builder.h"
#include "context.h"
#include "result.h"

namespace wshell {

Result<void> run(AppBuilder builder, ApplicationContext context);

// What a build hands the shell beside the builder and the context.
struct RunSettings {
  // A PEM certificate trusted for the frontend URL's host alone, on top of the
  // system's trust (demo and test builds against a local stand-in). Empty:
  // none; TLS is verified normally either way.
  std::string_view trustedCertificatePem;
};

Result<void> run(AppBuilder builder, ApplicationContext context, const RunSettings& settings);

}  // namespace wshell
