// run(): hands the configured builder and the context to the window shell's
// run loop. It returns only when the application cannot be built (a plug-in
// fails to initialise, the loop or its windowing cannot be created); once the
// loop runs, the process ends from inside it.
#pragma once

#include "builder.h"
#include "context.h"
#include "result.h"

namespace wshell {

Result<void> run(AppBuilder builder, ApplicationContext context);

}  // namespace wshell
