/*
 * Reads array arguments element by element. One shared template fetches the value, insists on an
 * array and collects what a callback makes of each element; the three public readers differ in
 * that callback. The first element that does not fit ends the reading, and its reason is reported
 * under the argument's key, so a caller gets the whole list or an error, and an empty array gives
 * an empty list.
 */
#include "shell/core/families/family_args.h"

namespace wshell {

namespace {

// Reads every element of the sequence under `key` with `element`, which
// gives the element's value or, for a value it cannot use, the reason.
template <class T, class Element>
Result<std::vector<T>> requiredSequence(const CommandArgs& args, std::string_view key, Element element) {
  const Json value = TRY(args.required<Json>(key));
  if (!value.is_array()) return args.invalid(key, invalidType(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    Result<T> read = element(item);
    if (!read) return args.invalid(key, read.error().message);
    out.push_back(std::move(read).value());
  }
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> requiredBytes(const CommandArgs& args, std::string_view key) {
  return requiredSequence<std::uint8_t>(args, key, [](const Json& item) -> Result<std::uint8_t> {
    if (!item.is_number_integer()) return fail(invalidType(item, "u8"));
    // An unsigned value beyond the int64 range could turn negative if read as signed, so each
    // representation is compared in its own type: 255 passes, 256 and -1 are refused.
    const bool inRange = item.is_number_unsigned() ? item.get<std::uint64_t>() <= 255
                                                   : item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255;
    if (!inRange) return fail(invalidValue(item, "u8"));
    return static_cast<std::uint8_t>(item.get<std::uint64_t>());
  });
}

Result<std::vector<std::uint64_t>> requiredIds(const CommandArgs& args, std::string_view key) {
  return requiredSequence<std::uint64_t>(args, key, [](const Json& item) -> Result<std::uint64_t> {
    if (!item.is_number_integer()) return fail(invalidType(item, "u64"));
    // Without this test -1 would convert to 18446744073709551615 and pass as an id.
    if (!item.is_number_unsigned() && item.get<std::int64_t>() < 0) return fail(invalidValue(item, "u64"));
    return item.get<std::uint64_t>();
  });
}

Result<std::vector<std::string>> requiredTexts(const CommandArgs& args, std::string_view key) {
  return requiredSequence<std::string>(args, key, [](const Json& item) -> Result<std::string> {
    if (!item.is_string()) return fail(invalidType(item, "a string"));
    return item.get<std::string>();
  });
}

}  // namespace wshell
