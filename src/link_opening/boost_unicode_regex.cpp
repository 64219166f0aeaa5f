// The Windows edition's engine of the `open` check: Boost.Regex (header-only)
// over the code points of the UTF-8 text, with a traits class whose
// character classes are ICU's (unicode_classes.inc), so that `\w` and `.`
// give the Linux edition's answers. See unicode_regex.h for why.
#include <boost/regex/v5/regex_traits_defaults.hpp>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace qerp {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "link_opening/unicode_classes.inc"

namespace {

bool inRanges(std::span<const CodePointRange> ranges, char32_t c) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

}  // namespace
}  // namespace qerp

// What `.` does not match and where `^`/`$` see a line end. Boost's generic
// answer lacks U+000B and compares only the low 16 bits of a code point
// (so U+12028 would end a line); ICU's line terminators replace it.
namespace boost::BOOST_REGEX_DETAIL_NS {
template <>
inline bool is_separator<char32_t>(char32_t c) {
  return qerp::inRanges(qerp::kLineEndRanges, c);
}
}  // namespace boost::BOOST_REGEX_DETAIL_NS

#include <boost/regex.hpp>
#include <boost/regex/pending/unicode_iterator.hpp>

#include "link_opening/unicode_regex.h"

namespace qerp {
namespace {

// A regex traits class for code points without a locale: the classes are
// ICU's, the same on every machine.
class UnicodeTraits {
 public:
  using char_type = char32_t;
  using size_type = std::size_t;
  using string_type = std::u32string;
  using locale_type = int;  // no locale
  using char_class_type = std::uint32_t;

  static constexpr char_class_type kWord = 1U << 0U;
  static constexpr char_class_type kDigit = 1U << 1U;
  static constexpr char_class_type kSpace = 1U << 2U;
  static constexpr char_class_type kAlpha = 1U << 3U;
  static constexpr char_class_type kLower = 1U << 4U;
  static constexpr char_class_type kUpper = 1U << 5U;

  static size_type length(const char_type* p) { return std::char_traits<char32_t>::length(p); }
  char_type translate(char_type c) const { return c; }
  // ASCII folding only: full Unicode case folding would need ICU's data.
  char_type translate_nocase(char_type c) const { return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c; }
  string_type transform(const char_type* first, const char_type* last) const { return string_type(first, last); }
  string_type transform_primary(const char_type* first, const char_type* last) const {
    string_type out(first, last);
    for (char32_t& c : out) c = translate_nocase(c);
    return out;
  }
  string_type lookup_collatename(const char_type* first, const char_type* last) const {
    return last - first == 1 ? string_type(first, last) : string_type();
  }

  // `\w` and `\W` both ask for "w", `[[:word:]]` for "word"; unknown names give 0 (an error).
  char_class_type lookup_classname(const char_type* first, const char_type* last) const {
    std::string name;
    for (const char_type* p = first; p != last; ++p) {
      if (*p > 0x7F) return 0;
      name.push_back(static_cast<char>(translate_nocase(*p)));
    }
    if (name == "w" || name == "word") return kWord;
    if (name == "d" || name == "digit") return kDigit;
    if (name == "s" || name == "space") return kSpace;
    if (name == "alpha") return kAlpha;
    if (name == "l" || name == "lower") return kLower;
    if (name == "u" || name == "upper") return kUpper;
    return 0;
  }

  bool isctype(char_type c, char_class_type classes) const {
    return ((classes & kWord) != 0 && inRanges(kWordRanges, c)) ||
           ((classes & kDigit) != 0 && inRanges(kDigitRanges, c)) ||
           ((classes & kSpace) != 0 && inRanges(kSpaceRanges, c)) ||
           ((classes & kAlpha) != 0 && inRanges(kAlphaRanges, c)) ||
           ((classes & kLower) != 0 && inRanges(kLowerRanges, c)) ||
           ((classes & kUpper) != 0 && inRanges(kUpperRanges, c));
  }

  // Digits of escapes and repeat counts: ASCII, as in ICU's pattern syntax.
  int value(char_type c, int radix) const {
    int digit = -1;
    if (c >= U'0' && c <= U'9') digit = static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'z') digit = static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'Z') digit = static_cast<int>(c - U'A') + 10;
    return digit < radix ? digit : -1;
  }

  locale_type imbue(locale_type locale) { return locale; }
  locale_type getloc() const { return 0; }
};

using Regex = boost::basic_regex<char32_t, UnicodeTraits>;
using Utf8Iterator = boost::u8_to_u32_iterator<std::string_view::const_iterator, char32_t>;

// `^` and `$` at the text's ends only, `.` stopping at line ends: ICU's
// defaults without its MULTILINE and DOTALL flags.
const auto kSyntax = boost::regex_constants::perl | boost::regex_constants::no_mod_m;
const auto kMatch = boost::regex_constants::match_default | boost::regex_constants::match_not_dot_newline;

}  // namespace

struct BoostUnicodeRegex::Compiled {
  Regex pattern;
};

wshell::Result<BoostUnicodeRegex> BoostUnicodeRegex::compile(const std::string& pattern) {
  try {
    const std::string_view text(pattern);
    Regex compiled(Utf8Iterator(text.begin(), text.begin(), text.end()),
                   Utf8Iterator(text.end(), text.begin(), text.end()), kSyntax);
    return BoostUnicodeRegex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
  } catch (const boost::regex_error& error) {
    return wshell::fail("invalid regex " + pattern + ": " + error.what());
  } catch (const std::out_of_range&) {  // the iterator's answer to text that is not UTF-8
    return wshell::fail("invalid regex " + pattern + ": not UTF-8");
  }
}

bool BoostUnicodeRegex::find(std::string_view text) const {
  // A page's path arrives as a JSON string, so it is UTF-8; anything else,
  // and a match too complex to finish, is refused.
  try {
    return boost::regex_search(Utf8Iterator(text.begin(), text.begin(), text.end()),
                               Utf8Iterator(text.end(), text.begin(), text.end()), m_compiled->pattern, kMatch);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qerp
