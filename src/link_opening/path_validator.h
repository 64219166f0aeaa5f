// The check every path of `open` must pass before the system sees it: a
// regular expression chosen once, at set-up, from the `open` setting, and
// shared read-only by every call afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/json.h"
#include "shell/core/result.h"

namespace qerp {

// Web, mail and phone links: a scheme, at least one word character, then anything.
inline constexpr std::string_view kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Named in refusals while opening is switched off; it matches no text at all.
inline constexpr std::string_view kMatchNothingPattern = R"([^\s\S])";

class PathValidator {
 public:
  // From the `open` setting: absent (nullptr), null or true -> the default
  // pattern; false -> opening switched off; a text T -> "^" + T + "$".
  // Anything else, or a pattern that does not compile, is an error.
  static wshell::Result<PathValidator> fromSetting(const wshell::Json* open);

  // Refuses every path.
  static PathValidator switchedOff() { return PathValidator(std::string(kMatchNothingPattern), nullptr); }

  // Whether the path, exactly as received, matches (never when switched off).
  bool accepts(std::string_view path) const;

  // The pattern named in refusals.
  const std::string& patternText() const { return m_text; }

 private:
  struct Compiled;
  PathValidator(std::string text, std::shared_ptr<const Compiled> compiled)
      : m_text(std::move(text)), m_compiled(std::move(compiled)) {}

  std::string m_text;
  std::shared_ptr<const Compiled> m_compiled;  // null: switched off
};

}  // namespace qerp
