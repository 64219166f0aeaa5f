// The JSON value type of command arguments, replies and plug-in settings.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace wshell {

using Json = nlohmann::json;

// `value` as compact JSON text. Text a command returns is not always valid
// UTF-8: what is not is replaced (U+FFFD), never thrown on.
inline std::string jsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace wshell
