/*
 * Removes invisible format characters from UTF-8 text in one pass from front to back. Each step
 * decodes the sequence at the front, looks its code point up in a sorted table of ranges, and
 * copies the original bytes unless it is found there. Bytes that do not decode are copied singly,
 * so malformed text never fails.
 */
#include "shell/core/format_characters.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>

namespace wshell {
namespace {

// Both ends are inclusive. Declared before the table's include, which needs it.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "shell/core/format_characters.inc"

struct Decoded {
  char32_t c;
  std::size_t length;
};

// The code point at the start of `text`, if a well-formed UTF-8 sequence
// (shortest form, no surrogates) begins there.
std::optional<Decoded> decode(std::string_view text) {
  // `text` must not be empty. The cast keeps bytes from 0x80 up from turning negative where char
  // is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // E2 80 8E: 0x2, then 0x80, then 0x200E.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // `least` refuses overlong forms: C0 80 gives 0, below 0x80.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Decoded{c, length};
}

}  // namespace

bool isFormatCharacter(char32_t c) {
  const std::span<const CodePointRange> ranges(kFormatRanges);
  // Finds the first range starting after `c`; only the one before it can hold `c`.
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

std::string withoutFormatCharacters(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode(text);
    const std::size_t length = decoded ? decoded->length : 1;
    if (!decoded || !isFormatCharacter(decoded->c)) kept.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return kept;
}

}  // namespace wshell
