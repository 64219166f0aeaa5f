// The message form of a command call as a page sends it (docs/bridge.md):
// the JSON text {"key": <invoke key>, "cmd": <command name>, "args": <value>,
// "top": <bool>}. Read by a streaming parser that builds the arguments as it
// goes and stops at the first fault, so that a body from a hostile frame costs
// no more than its bytes: nesting is bounded (nothing downstream recurses
// deeper than kMaxNesting), and a body cut short at the transport's cap still
// yields the key and the command name that precede the arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/json.h"

namespace wshell {

struct CallMessage {
  // Absent when the body is not the message form up to and including these
  // members; a body without a key is dropped like a wrong key.
  std::optional<std::string> key;
  std::optional<std::string> command;
  // The arguments, moved on to the command. `{}` when the page sent none.
  Json args = Json::object();
  // Whether the calling frame is the top document of its web view, as the
  // page API of that frame says. Absent or not a boolean: false.
  bool topFrame = false;
  // Set when the body could not be read whole: nested too deep, not valid
  // JSON (ill-formed UTF-8, a lone UTF-16 surrogate escape), or cut short.
  // `argument` names the member of `args` (an object) the fault lies in, from
  // the member's name to the end of its value ("args" when it is not inside
  // one member); `reason` says what is wrong in plain words.
  struct Fault {
    std::string argument;
    std::string reason;
  };
  std::optional<Fault> fault;
};

// The deepest nesting of arrays and objects accepted in a body, the message
// object itself counted as level 1.
inline constexpr std::size_t kMaxNesting = 128;

// Reads `body`. `cutAtCap`: the transport stopped reading at this many bytes
// (its cap), so `body` is only the start of what the page sent and the fault
// says the call is larger than the cap. `expectedKey`, when given: the page
// API sends the key as the message's first member, so a body whose first
// member is not that key is not read any further (a frame without the key
// cannot make the bridge parse megabytes); it comes back without a key,
// command or fault. Never throws on any input.
CallMessage parseCallMessage(std::string_view body, std::optional<std::size_t> cutAtCap = std::nullopt,
                             std::string_view expectedKey = {});

// The largest call body the bridge reads; a longer one is refused once this
// much has been read. Room for `image|from_bytes` of an image file of about
// 4 MB, or `image|new` of about a megapixel, sent as JSON arrays of numbers;
// every other command needs a few kilobytes at most.
inline constexpr std::size_t kMaxCallBytes = 16 * 1024 * 1024;

// Bodies up to this size are read on the run loop's thread; larger ones are
// parsed on a worker, so that the window stays responsive while they are.
inline constexpr std::size_t kParseOnLoopBytes = 64 * 1024;

}  // namespace wshell
