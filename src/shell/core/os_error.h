// An error of the operating system as it names itself: "<the system's
// message> (os error <code>)".
#pragma once

#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace wshell {

inline Error osError(std::string_view message, long code) {
  return fail(std::string(message) + " (os error " + std::to_string(code) + ")");
}

}  // namespace wshell
