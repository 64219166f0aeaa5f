// Argument decoding for every command. The texts follow the way a JSON
// deserialiser words its complaints, which is what pages already expect.
#include "shell/core/args.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace wshell {

namespace {

std::string describeFloat(double value) {
  // The shortest text that reads back as the same number, never in exponent
  // form, and always with a decimal point so that it cannot pass for an integer.
  char buffer[400];
  // Fixed notation of a double takes at most about 330 characters (a sign, `0.` and some 324
  // decimals), so the buffer holds it. to_chars writes no terminating null, hence the string built
  // up to `end`.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
  // 5 comes out as `5` and becomes `5.0`, while 1.5 stays as it is. The letters in the set keep
  // `inf` and `nan` from getting a decimal point.
  if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
  return text;
}

// A string as a debug printer quotes it: quotes and backslashes escaped,
// control characters spelled out.
std::string quoteForDisplay(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters below;
  // UTF-8 text passes through byte by byte.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describeUnexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned, because a value above the signed maximum would come out negative in the
    // message.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + describeFloat(value.get<double>()) + "`";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::string: return "string " + quoteForDisplay(value.get_ref<const std::string&>());
    case Json::value_t::null: return "null";
    // Containers are named by kind alone, so a huge array adds one word to the message and not its
    // contents.
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "discarded value";
  }
  return "unknown value";
}

std::string invalidType(const Json& found, std::string_view expected) {
  return "invalid type: " + describeUnexpected(found) + ", expected " + std::string(expected);
}

std::string invalidValue(const Json& found, std::string_view expected) {
  return "invalid value: " + describeUnexpected(found) + ", expected " + std::string(expected);
}

Error invalidArgs(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return fail(std::move(text));
}

// The pointer leads into the caller's JSON, which lets convert move the value out. Arguments that
// are not an object look like a missing key: an error in required, nothing in optional.
Json* CommandArgs::find(std::string_view key) const {
  if (!m_args.is_object()) return nullptr;
  auto it = m_args.find(key);
  return it == m_args.end() ? nullptr : &*it;
}

// The type is checked before anything is moved, so a mismatch can still be described from the
// intact value. After a successful read of a string, map or Json the caller's arguments hold only
// a moved-from value.
template <ArgumentValue T>
Result<T> CommandArgs::convert(std::string_view key, Json& value) const {
  if constexpr (std::same_as<T, Json>) {
    return std::move(value);
  } else if constexpr (std::same_as<T, std::string>) {
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    return invalid(key, invalidType(value, "a string"));
  } else if constexpr (std::same_as<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
    return invalid(key, invalidType(value, "a boolean"));
  } else if constexpr (std::same_as<T, double>) {
    // Integers are accepted too: 5 reads as 5.0, and beyond 2^53 the result may be rounded.
    if (value.is_number()) return value.get<double>();
    return invalid(key, invalidType(value, "f64"));
  } else if constexpr (std::same_as<T, std::int64_t>) {
    // True for signed and unsigned storage, but not for a float, so 5.0 is refused as the wrong
    // type even though it is whole.
    if (value.is_number_integer()) {
      // 9223372036854775808 is one past the signed maximum and would wrap to a negative number; it
      // is reported as an invalid value instead.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return invalid(key, invalidValue(value, "i64"));
      }
      return value.get<std::int64_t>();
    }
    return invalid(key, invalidType(value, "i64"));
  } else if constexpr (std::same_as<T, std::uint64_t>) {
    if (value.is_number_integer()) {
      // Without this test -1 would convert to 18446744073709551615. A non-negative number that
      // happens to be stored as signed is fine.
      if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return invalid(key, invalidValue(value, "u64"));
      return value.get<std::uint64_t>();
    }
    return invalid(key, invalidType(value, "u64"));
  } else {
    // Stops the build when a type is added to ArgumentValue without a branch of its own here.
    static_assert(std::same_as<T, JsonObject>);
    if (value.is_object()) return std::move(value.get_ref<JsonObject&>());
    return invalid(key, invalidType(value, "a map"));
  }
}

template <ArgumentValue T>
Result<T> CommandArgs::required(std::string_view key) const {
  Json* value = find(key);
  // Only an absent key counts as missing. A null goes on to convert, which returns it for Json and
  // reports `invalid type: null` for the other types.
  if (value == nullptr) {
    std::string reason = "command ";
    reason.append(m_command).append(" missing required key ").append(key);
    return invalid(key, reason);
  }
  return convert<T>(key, *value);
}

template <ArgumentValue T>
Result<std::optional<T>> CommandArgs::optional(std::string_view key) const {
  Json* value = find(key);
  // Null is sorted out before convert, so an optional Json that has a value never holds null. A
  // present value of the wrong type is still an error.
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  return std::optional<T>{TRY(convert<T>(key, *value))};
}

// The template bodies live in this file, so other files can link only against the types
// instantiated here. The list has to match ArgumentValue; convert is instantiated through these
// two.
#define WSHELL_ARGUMENT_VALUE(T)                                                      \
  template Result<T> CommandArgs::required<T>(std::string_view) const;                \
  template Result<std::optional<T>> CommandArgs::optional<T>(std::string_view) const;
WSHELL_ARGUMENT_VALUE(std::string)
WSHELL_ARGUMENT_VALUE(bool)
WSHELL_ARGUMENT_VALUE(double)
WSHELL_ARGUMENT_VALUE(std::int64_t)
WSHELL_ARGUMENT_VALUE(std::uint64_t)
WSHELL_ARGUMENT_VALUE(JsonObject)
WSHELL_ARGUMENT_VALUE(Json)
#undef WSHELL_ARGUMENT_VALUE

}  // namespace wshell
