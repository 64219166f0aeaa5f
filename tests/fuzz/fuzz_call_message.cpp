// The transport's message parse: a page's body into key, command, arguments
// and top frame, or a fault. A body that begins with `#` is taken as cut at
// the transport's cap just after its last byte (the `#` not part of it).
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body = fuzz::text(data, size);
  const bool cut = body.starts_with('#');
  if (cut) body.remove_prefix(1);
  const wshell::CallMessage message =
      wshell::parseCallMessage(body, cut ? std::optional<std::size_t>(body.size()) : std::nullopt);

  using fuzz::check;
  check(!cut || message.fault.has_value(), "a body cut at the cap is refused");
  if (message.fault) {
    // The argument may be empty: a page may name a member "".
    check(!message.fault->reason.empty(), "a fault says what is wrong");
    check(message.args == wshell::Json::object(), "a refused body passes no arguments on");
    check(fuzz::writesCleanly(wshell::Json(message.fault->argument)) &&
              fuzz::writesCleanly(wshell::Json(message.fault->reason)),
          "a fault's texts are valid UTF-8");
    check(message.fault->reason.size() < 512, "a fault quotes no more than an excerpt of the body");
  } else {
    check(wshell::Json::accept(body), "a body read without a fault is valid JSON");
  }
  if (!cut && !wshell::Json::accept(body)) check(message.fault.has_value(), "a body that is not JSON is refused");
  check(fuzz::writesCleanly(message.args), "the arguments are valid UTF-8");
  if (message.key) check(fuzz::writesCleanly(wshell::Json(*message.key)), "the key is valid UTF-8");
  if (message.command) check(fuzz::writesCleanly(wshell::Json(*message.command)), "the command is valid UTF-8");
  return 0;
}
