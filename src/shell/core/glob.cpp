/*
 * Turns a label pattern into a list of tokens once, then tests labels against that list without
 * reading the pattern text again. A pattern with no wildcard skips the tokens and is compared as
 * text. Sets keep their byte ranges in one shared vector, and each set token refers to its slice
 * by start and count, so tokens and ranges belong together.
 */
#include "shell/core/glob.h"

namespace wshell {

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.m_text = std::string(pattern);
  if (pattern.find_first_of("*?[") == std::string_view::npos) return glob;  // plain label

  glob.m_plain = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      // A run of stars is one star.
      if (glob.m_tokens.empty() || glob.m_tokens.back().kind != Kind::AnyRun) {
        glob.m_tokens.push_back({Kind::AnyRun, 0, false, 0, 0});
      }
    } else if (c == '?') {
      glob.m_tokens.push_back({Kind::AnyOne, 0, false, 0, 0});
    } else if (c == '[') {
      std::size_t j = i + 1;
      const bool negated = j < pattern.size() && pattern[j] == '!';
      if (negated) ++j;
      const auto first = static_cast<std::uint16_t>(glob.m_ranges.size());
      // A `]` at this position is a member, so `[]` never closes and fails, while `[]]` matches a
      // single `]`.
      const std::size_t setStart = j;
      bool closed = false;
      while (j < pattern.size()) {
        if (pattern[j] == ']' && j > setStart) {
          closed = true;
          break;
        }
        char low = pattern[j];
        char high = low;
        // A `-` just before the closing `]` is an ordinary member: `[a-]` yields the ranges a-a
        // and `-`-`-`.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          high = pattern[j + 2];
          if (static_cast<unsigned char>(high) < static_cast<unsigned char>(low)) {
            return fail("invalid glob pattern `" + glob.m_text + "`: range " + std::string(1, low) + "-" +
                        std::string(1, high) + " is out of order");
          }
          j += 2;
        }
        glob.m_ranges.push_back({low, high});
        ++j;
      }
      if (!closed) return fail("invalid glob pattern `" + glob.m_text + "`: `[` without its `]`");
      const auto count = static_cast<std::uint16_t>(glob.m_ranges.size() - first);
      glob.m_tokens.push_back({Kind::Set, 0, negated, first, count});
      // Leaves i on the `]`; the loop's own increment steps past it.
      i = j;
    } else {
      glob.m_tokens.push_back({Kind::Literal, c, false, 0, 0});
    }
  }
  return glob;
}

bool GlobPattern::matchesSet(const Token& token, char c) const {
  // Compared as unsigned, so bytes above 127 order the same whether or not char is signed.
  const auto u = static_cast<unsigned char>(c);
  bool in = false;
  for (std::size_t r = token.first; r < token.first + token.count && !in; ++r) {
    in = u >= static_cast<unsigned char>(m_ranges[r].low) && u <= static_cast<unsigned char>(m_ranges[r].high);
  }
  return in != token.negated;
}

bool GlobPattern::matches(std::string_view label) const {
  if (m_plain) return label == m_text;

  // Greedy match that backtracks to the last `*`: linear for one star,
  // at worst tokens x label bytes.
  std::size_t t = 0, s = 0;
  std::size_t starToken = std::string_view::npos, starLabel = 0;
  while (s < label.size()) {
    if (t < m_tokens.size()) {
      const Token& token = m_tokens[t];
      if (token.kind == Kind::AnyRun) {
        starToken = t++;
        starLabel = s;
        continue;
      }
      const bool one = token.kind == Kind::AnyOne || (token.kind == Kind::Literal && token.literal == label[s]) ||
                       (token.kind == Kind::Set && matchesSet(token, label[s]));
      if (one) {
        ++t;
        ++s;
        continue;
      }
    }
    if (starToken == std::string_view::npos) return false;
    // The last star takes one more byte and the tokens after it start over: `*ab` on `aab` fails
    // at the second `a`, then matches from there.
    t = starToken + 1;
    s = ++starLabel;
  }
  while (t < m_tokens.size() && m_tokens[t].kind == Kind::AnyRun) ++t;
  // Tokens left over need bytes the label lacks, so `a?` does not match `a`.
  return t == m_tokens.size();
}

}  // namespace wshell
