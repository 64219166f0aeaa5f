// Unicode's format and separator characters (general categories Cf, Zl and
// Zp: the bidirectional marks and embeddings U+200E/F, U+202A–E, U+2066–9,
// the line and paragraph separators U+2028/9, zero-width characters, ...).
// They draw nothing, so text meant to be read as it is (a file's name) can
// hide what it really says behind them: reversed runs, a second line that a
// one-line label never shows. The table is ICU's (format_characters.inc,
// scripts/make-unicode-classes.sh), so the core needs no ICU of its own.
#pragma once

#include <string>
#include <string_view>

namespace wshell {

bool isFormatCharacter(char32_t c);

// `text` (UTF-8) without its format and separator characters; bytes that are
// no UTF-8 stay as they are.
std::string withoutFormatCharacters(std::string_view text);

}  // namespace wshell
