// What the program needs of the process and the system before and beside
// the window shell: its standard streams, a thread with a stack of its own,
// and the opener of links. The entry (src/main) includes this, not the
// backend contract; each backend defines these for its system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/core/opener.h"
#include "shell/core/result.h"

namespace wshell {

// The process as the program needs it before anything else: standard streams
// that exist, and writes to a closed pipe that fail instead of ending it.
void prepareProcess();

// Writes `text` (UTF-8) to `stream`, the standard output or the standard
// error, and flushes it: as console text when the stream is a console, so
// that it shows right whatever the console's code page, and as the bytes
// otherwise. False when it was not written (the process has no such stream,
// a reader went away); the caller drops the text then.
bool writeStandardStream(std::FILE* stream, std::string_view text);

// Runs `body` on a new thread named `name` whose stack reserves exactly
// `stackBytes`, and waits for it to end. An error is the system's refusal to
// start it, in its own words.
Result<void> runOnOwnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body);

// Opens links with the system's handlers; used from worker threads.
std::unique_ptr<SystemOpener> makeSystemOpener();

}  // namespace wshell
