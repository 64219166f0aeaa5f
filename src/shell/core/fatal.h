// The one exception type of the program: an unrecoverable start-up failure.
// The entry turns it into a report on standard error and exit code 101, as it
// does any other exception that reaches it (a fault, not a declared failure).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wshell {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Exit code of every fatal error that reaches the entry.
inline constexpr int kFatalExitCode = 101;

// The report of an exception that is not a std::exception.
inline constexpr std::string_view kUnknownExceptionMessage = "an exception of an unknown type ended the program";

// The message of the exception being handled; call it only inside a catch
// block. An exception of another type than the fatal error's is a fault of
// the program, yet it ends the same way: its what() text is the message, and
// one that carries no text is named as such.
inline std::string caughtExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& error) {  // the fatal error's type among them
    return error.what();
  } catch (...) {
    return std::string(kUnknownExceptionMessage);
  }
}

}  // namespace wshell
