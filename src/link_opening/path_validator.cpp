// The `open` command's path check, on ICU regular expressions: their `\w` is
// the Unicode word class (letters, marks, decimal digits, connector
// punctuation), so a host in Chinese characters counts as words.
#include "link_opening/path_validator.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "shell/core/args.h"

namespace qerp {

// A compiled pattern is immutable and may be used from several threads at
// once; each check makes its own matcher.
struct PathValidator::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

wshell::Result<PathValidator> PathValidator::fromSetting(const wshell::Json* open) {
  std::string text;
  if (open == nullptr || open->is_null() || (open->is_boolean() && open->get<bool>())) {
    text = kDefaultOpenPattern;
  } else if (open->is_boolean()) {
    return switchedOff();
  } else if (open->is_string()) {
    text = "^" + open->get<std::string>() + "$";
  } else {
    return wshell::fail("invalid `open` setting of plug-in `shell`: " +
                        wshell::invalidType(*open, "a boolean or a regular expression string"));
  }

  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(fromUtf8(text), 0, where, status));
  if (U_FAILURE(status) || pattern == nullptr) {
    return wshell::fail("invalid regex " + text + ": " + u_errorName(status) + " at line " +
                        std::to_string(where.line) + ", offset " + std::to_string(where.offset));
  }
  return PathValidator(std::move(text), std::make_shared<const Compiled>(Compiled{std::move(pattern)}));
}

bool PathValidator::accepts(std::string_view path) const {
  if (m_compiled == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = fromUtf8(path);
  std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

}  // namespace qerp
