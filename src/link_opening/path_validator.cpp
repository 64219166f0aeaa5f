// The `open` command's path check: the pattern chosen from the setting, run
// by the edition's regular expression engine (unicode_regex.h).
#include "link_opening/path_validator.h"

#include "link_opening/unicode_regex.h"
#include "shell/core/args.h"

namespace qerp {

struct PathValidator::Compiled {
  EditionRegex regex;
};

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

  auto compiled = TRY(EditionRegex::compile(text));
  return PathValidator(std::move(text), std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

bool PathValidator::accepts(std::string_view path) const { return m_compiled != nullptr && m_compiled->regex.find(path); }

}  // namespace qerp
