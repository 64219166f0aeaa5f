// The Linux edition's engine of the `open` check: ICU's regular expressions.
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "link_opening/unicode_regex.h"

namespace qerp {

// Each find makes its own matcher, so one pattern serves every thread.
struct IcuRegex::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  // Malformed UTF-8 does not fail here: ICU puts U+FFFD in its place.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

wshell::Result<IcuRegex> IcuRegex::compile(const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(pattern), 0, where, status));
  if (U_FAILURE(status) || compiled == nullptr) {
    return wshell::fail("invalid regex " + pattern + ": " + u_errorName(status) + " at line " +
                        std::to_string(where.line) + ", offset " + std::to_string(where.offset));
  }
  return IcuRegex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

bool IcuRegex::find(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string without copying it, so it must be a named local that
  // outlives the matcher.
  const icu::UnicodeString input = fromUtf8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  // Searches anywhere in the text: the pattern `b` is found in `abc`, so a pattern meant for the
  // whole text needs its own anchors.
  const bool found = matcher->find(status);
  // A search that ICU breaks off, as on backtracking stack overflow, counts as no match.
  return U_SUCCESS(status) && found;
}

}  // namespace qerp
