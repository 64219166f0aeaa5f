// Argument forms that several families share, read the way CommandArgs
// reads the simple ones: byte arrays, lists of ids and lists of texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/args.h"
#include "shell/core/result.h"

namespace wshell {

// A sequence of integers 0 to 255 under `key`.
Result<std::vector<std::uint8_t>> requiredBytes(const CommandArgs& args, std::string_view key);

// A sequence of unsigned integers (ids) under `key`.
Result<std::vector<std::uint64_t>> requiredIds(const CommandArgs& args, std::string_view key);

// A sequence of texts under `key`.
Result<std::vector<std::string>> requiredTexts(const CommandArgs& args, std::string_view key);

}  // namespace wshell
