#include "shell/core/page_api.h"

#include "shell/core/platform.h"

namespace wshell {

// Defined in the source generated from page_api.js.
extern const std::string_view kPageApiScript;

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string pageApiScript(std::string_view invokeKey) {
  std::string script(kPageApiScript);
  // The key is hex and the endpoint plain ASCII: neither needs escaping in
  // the script's string literals.
  replaceAll(script, "@WSHELL_INVOKE_KEY@", invokeKey);
  replaceAll(script, "@WSHELL_ENDPOINT@", pageCallEndpoint());
  return script;
}

}  // namespace wshell
