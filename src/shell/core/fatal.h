// The one exception type of the program: an unrecoverable start-up failure.
// The entry turns it into a report on standard error and exit code 101, as it
// does any other exception that reaches it (a fault, not a declared failure).
#pragma once

#include <stdexcept>
#include <string>

namespace wshell {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Exit code of every fatal error that reaches the entry.
inline constexpr int kFatalExitCode = 101;

}  // namespace wshell
