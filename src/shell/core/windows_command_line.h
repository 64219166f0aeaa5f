// Quoting one argument for a Windows command line, by the rules the C
// runtime's start-up code and CommandLineToArgvW use to split it again.
// Plain text in, plain text out: it is needed by the Windows backend but
// holds nothing of Windows, so it is tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace wshell {

// `argument` enclosed in double quotes so that it reads back as exactly one
// argument, unchanged: a `"` inside becomes `\"`, the backslashes directly
// before a `"` or before the closing quote are doubled, and every other
// backslash stays as it is. Works on UTF-8 text (only ASCII bytes are
// special).
std::string quoteWindowsArgument(std::string_view argument);

}  // namespace wshell
