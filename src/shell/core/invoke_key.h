// The invoke key: a secret of one run that the page API sends first in every
// call, so that a frame without it cannot call (bridge.h drops such calls).
// Every comparison of a sent key with the run's is constantTimeEquals.
#pragma once

#include <string>
#include <string_view>

namespace wshell {

// A fresh invoke key for one run: 32 bytes of the system's CSPRNG as 64
// lower-case hex digits. Throws FatalError when no random source is available.
std::string generateInvokeKey();

// Equal texts, compared in time that depends on their lengths only.
bool constantTimeEquals(std::string_view a, std::string_view b) noexcept;

}  // namespace wshell
