// Reading the named arguments of a command call. Every command decodes its
// JSON arguments here, so every command words a bad argument the same way:
// "invalid args `KEY` for command `NAME`: " + the reason, where a value of
// the wrong type reads as a JSON deserialiser reports it ("invalid type:
// integer `5`, expected a string").
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/json.h"
#include "shell/core/result.h"

namespace wshell {

using JsonObject = Json::object_t;

// The value types an argument can be read as. `Json` takes any value as it is.
template <class T>
concept ArgumentValue = std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, double> ||
                        std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t> ||
                        std::same_as<T, JsonObject> || std::same_as<T, Json>;

// How a deserialiser names a value it did not expect: integer `5`, floating
// point `1.5`, boolean `true`, string "x", null, sequence, map.
std::string describeUnexpected(const Json& value);

// The reason for a value of the wrong type or out of range, as a
// deserialiser words it: "invalid type: <value>, expected <expected>" and
// "invalid value: <value>, expected <expected>".
std::string invalidType(const Json& found, std::string_view expected);
std::string invalidValue(const Json& found, std::string_view expected);

// The reply for an argument that cannot be used.
Error invalidArgs(std::string_view command, std::string_view key, std::string_view reason);

// Reads the arguments of one call. A value that is read is moved out of the
// arguments, never copied: arguments can be large (an image's bytes), and a
// copy of a JSON value recurses into it. So each key is read once.
class CommandArgs {
 public:
  // `args` is what the page sent; anything but an object holds no keys. Both
  // must outlive this reader.
  CommandArgs(std::string_view command, Json& args) : m_command(command), m_args(args) {}

  // The value of `key`; an error when it is absent or of another type.
  template <ArgumentValue T>
  Result<T> required(std::string_view key) const;

  // The value of `key`, or nothing when it is absent or null.
  template <ArgumentValue T>
  Result<std::optional<T>> optional(std::string_view key) const;

  // The reply for `key` with a reason of the command's own ("unknown program x").
  Error invalid(std::string_view key, std::string_view reason) const {
    return invalidArgs(m_command, key, reason);
  }

 private:
  Json* find(std::string_view key) const;
  template <ArgumentValue T>
  Result<T> convert(std::string_view key, Json& value) const;

  std::string_view m_command;
  // Not const: values are moved out as they are read.
  Json& m_args;
};

}  // namespace wshell
