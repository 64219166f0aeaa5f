// The JSON value type of command arguments, replies and plug-in settings.
#pragma once

#include <nlohmann/json.hpp>

namespace wshell {
using Json = nlohmann::json;
}
