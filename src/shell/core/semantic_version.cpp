/*
 * Parses a version by cutting pieces off its right end: build metadata, then pre-release, until
 * exactly three dotted numbers must remain. Each piece is checked as it is cut, so the first bad
 * one ends the parse with an error that quotes the whole text.
 */
#include "shell/core/semantic_version.h"

#include <charconv>

namespace wshell {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero unless it is "0".
bool parseNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  // Conversion stops at the first non-digit, so "1a" fails on `ptr`; a number beyond 64 bits fails
  // on `ec`.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && ptr == text.data() + text.size();
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones of a
// pre-release part carry no leading zero.
bool validIdentifiers(std::string_view text, bool preRelease) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Also catches a trailing dot: after "a." the next part starts at the text's end and is empty.
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!isIdentifierChar(c)) return false;
      numeric = numeric && isDigit(c);
    }
    if (preRelease && numeric && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  const auto invalid = [&] { return fail("invalid semantic version `" + std::string(text) + "`"); };
  std::string_view rest = text;
  SemanticVersion version;

  // Cut before the dash is sought, since metadata may hold dashes: "1.0.0+a-b" has no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = std::string(rest.substr(plus + 1));
    if (!validIdentifiers(version.buildMetadata, false)) return invalid();
    rest = rest.substr(0, plus);
  }
  // The first dash separates; later ones belong to the pre-release, so "1.0.0-a-b" gives "a-b".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.preRelease = std::string(rest.substr(dash + 1));
    if (!validIdentifiers(version.preRelease, true)) return invalid();
    rest = rest.substr(0, dash);
  }

  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid();
    if (!parseNumber(rest.substr(0, dot), *parts[i])) return invalid();
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace wshell
