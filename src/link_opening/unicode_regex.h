// The regular expression engines behind the `open` check. Both match code
// points of UTF-8 text and give ICU's answers for `\w` (letters, marks,
// decimal digits, connector punctuation: a host in Chinese characters counts
// as words), `\d`, `\s` and `.`.
//
// Why two engines: the Linux edition has always used ICU's regular
// expressions, whose syntax and error texts (U_REGEX_MISMATCHED_PAREN, ...)
// the `open` setting is documented with; the Windows edition's cross
// toolchain has no ICU, Windows' own icu.dll exists only from Windows 10 1903
// on, and nothing tests it here (Wine has none). So the Windows edition runs
// Boost.Regex (header-only, Perl syntax) with a traits class whose classes
// are ICU's own, generated from ICU into unicode_classes.inc. The Linux build
// compiles both, so that the unit tests hold both to one table of cases and
// the generated classes to the machine's ICU.
//
// What the Windows engine answers differently, only for an `open` text of the
// application's own (never for the default pattern): a syntax ICU has and
// Perl's lacks (\p{...}, [[:punct:]] and other classes) is refused; `(?i)`
// folds ASCII letters only; `$` does not match before a final line break;
// its compile errors are Boost.Regex's texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace qerp {

// A compiled pattern: immutable, usable from several threads at once.
class IcuRegex {
 public:
  static wshell::Result<IcuRegex> compile(const std::string& pattern);
  // Whether the pattern matches somewhere in `text` (anchors are the pattern's).
  bool find(std::string_view text) const;

 private:
  struct Compiled;
  explicit IcuRegex(std::shared_ptr<const Compiled> compiled) : m_compiled(std::move(compiled)) {}
  std::shared_ptr<const Compiled> m_compiled;
};

class BoostUnicodeRegex {
 public:
  static wshell::Result<BoostUnicodeRegex> compile(const std::string& pattern);
  bool find(std::string_view text) const;

 private:
  struct Compiled;
  explicit BoostUnicodeRegex(std::shared_ptr<const Compiled> compiled) : m_compiled(std::move(compiled)) {}
  std::shared_ptr<const Compiled> m_compiled;
};

#ifdef _WIN32
using EditionRegex = BoostUnicodeRegex;
#else
using EditionRegex = IcuRegex;
#endif

}  // namespace qerp
