#include "shell/core/page_api.h"

#include "shell/core/json.h"
#include "shell/core/call_transport.h"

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
  replaceAll(script, "@WSHELL_ENDPOINT@", kCallEndpoint);
  return script;
}

std::string eventScript(const EmittedEvent& event, std::span<const ListenerRef> listeners) {
  std::string script = "window.__wshell__.runCallbacks(" + jsonText(event.name) + ", ";
  // JSON text is a JavaScript expression as it stands; the payload goes in as
  // a string of its JSON text, which the page parses once.
  script += jsonText(jsonText(event.payload));
  script += ", [";
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    if (i > 0) script += ',';
    script += std::to_string(listeners[i].handler);
    script += ',';
    script += std::to_string(listeners[i].id);
  }
  script += "]);";
  return script;
}

}  // namespace wshell
