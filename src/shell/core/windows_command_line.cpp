// See windows_command_line.h.
#include "shell/core/windows_command_line.h"

namespace wshell {

std::string quoteWindowsArgument(std::string_view argument) {
  std::string quoted;
  quoted.reserve(argument.size() + 2);
  quoted += '"';
  std::size_t backslashes = 0;  // backslashes seen directly before the current byte
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before a quote are read in pairs, and the quote
      // itself needs one more to stay a character of the argument.
      quoted.append(2 * backslashes + 1, '\\');
      backslashes = 0;
    } else {
      quoted.append(backslashes, '\\');
      backslashes = 0;
    }
    if (c != '\\') quoted += c;
  }
  // Trailing backslashes stand before the closing quote: double them so that
  // the quote still ends the argument.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace wshell
