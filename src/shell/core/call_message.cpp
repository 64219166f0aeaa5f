// Interim reader of the message form (replaced by the streaming one).
#include "call_message.h"

namespace wshell {

CallMessage parseCallMessage(std::string_view body, std::optional<std::size_t> cutAtCap) {
  CallMessage message;
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return message;
  if (auto key = parsed.find("key"); key != parsed.end() && key->is_string()) message.key = key->get<std::string>();
  if (auto cmd = parsed.find("cmd"); cmd != parsed.end() && cmd->is_string()) message.command = cmd->get<std::string>();
  if (auto args = parsed.find("args"); args != parsed.end()) message.args = std::move(*args);
  if (auto top = parsed.find("top"); top != parsed.end() && top->is_boolean()) message.topFrame = top->get<bool>();
  if (cutAtCap) message.fault = CallMessage::Fault{"args", "the call is larger than the bridge's limit of " + std::to_string(*cutAtCap) + " bytes"};
  return message;
}

}  // namespace wshell
