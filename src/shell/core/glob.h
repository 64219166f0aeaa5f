// Glob patterns for window and web-view labels, as the command access table
// names them. Compiled once, when the table is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.h"

namespace wshell {

// A whole-label, case-sensitive glob: `*` (any run), `?` (any one byte),
// `[...]` and `[!...]` (one byte in / not in the set; `a-z` ranges; a `]`
// first in the set is a member). Labels are ASCII, so bytes are characters.
class GlobPattern {
 public:
  // Fails on an unclosed `[` or a range whose ends are out of order.
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return m_text; }

 private:
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  struct Token {
    Kind kind;
    char literal;          // Literal
    bool negated;          // Set
    std::uint16_t first;   // Set: its ranges in m_ranges
    std::uint16_t count;
  };
  struct Range {
    char low, high;
  };
  bool matchesSet(const Token& token, char c) const;

  std::string m_text;
  bool m_plain = true;  // no wildcard: matches its own text only, no tokens kept
  std::vector<Token> m_tokens;
  std::vector<Range> m_ranges;
};

}  // namespace wshell
