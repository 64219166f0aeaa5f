// What the fuzz targets share: reading an input as lines of calls, passing
// the arguments through the bridge's own message parser, and stopping the
// run loudly when an answer breaks a rule that holds for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/call_message.h"
#include "shell/core/command.h"
#include "shell/core/json.h"

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::vector<std::string_view> lines(std::string_view input) {
  std::vector<std::string_view> out;
  while (!input.empty()) {
    const auto end = input.find('\n');
    out.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return out;
}

// A broken rule is a finding: libFuzzer keeps the input that led to it.
inline void check(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken rule: %s\n", rule);
  std::abort();
}

// One call as a line: `<command> <arguments as JSON>` (arguments may be
// left out). The arguments reach the command as they would from a page:
// through the call message parser, which bounds their nesting; a body it
// refuses never reaches a command.
struct Call {
  std::string_view command;
  wshell::Json args;
};

inline bool readCall(std::string_view line, Call& call) {
  const auto space = line.find(' ');
  call.command = line.substr(0, space);
  const std::string_view args = space == std::string_view::npos ? std::string_view("{}") : line.substr(space + 1);
  std::string body = R"({"key":"k","cmd":"c","args":)";
  body.append(args).append("}");
  wshell::CallMessage message = wshell::parseCallMessage(body);
  if (message.fault) return false;
  call.args = std::move(message.args);
  return true;
}

// Whether `value` is written as JSON text without replacing a byte: every
// text in it is valid UTF-8.
inline bool writesCleanly(const wshell::Json& value) {
  try {
    (void)value.dump();
    return true;
  } catch (const wshell::Json::exception&) {
    return false;
  }
}

// Whatever a command answers goes back to the page as JSON text: from
// arguments that were valid UTF-8, an answer must be too.
inline void checkReply(const std::optional<wshell::Reply>& reply) {
  if (!reply) return;
  if (reply->ok()) {
    check(writesCleanly(reply->value()), "a reply is valid UTF-8");
  } else {
    check(!reply->error().message.empty(), "every refusal says why");
    check(writesCleanly(wshell::Json(reply->error().message)), "a refusal's text is valid UTF-8");
  }
}

}  // namespace fuzz
