// What every backend's call transport shares: the scheme and address pages
// post calls to, and the head of each reply. Both engines hand a request of
// the scheme to the backend before anything leaves the process; why a custom
// scheme, and how each engine tells the caller's origin, is said beside each
// transport (gtk/ipc_transport.h, win32/ipc_transport.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wshell {

struct CallAnswer;

// The scheme pages send calls to, and the address they use on it.
inline constexpr std::string_view kCallScheme = "wshell-ipc";
inline constexpr std::string_view kCallEndpoint = "wshell-ipc://localhost/";

// The status line and headers of the answer to one call: 200 with JSON or
// 400 with the failure text, never cached, readable by the calling origin
// alone.
struct ResponseHead {
  int status = 200;
  std::string_view reason;
  std::string_view contentType;
  // In order, the content type not among them.
  std::vector<std::pair<std::string_view, std::string>> headers;
};

// The head of `answer` to a call from `origin`. A call without an origin gets
// a reply that no page can read; so does one whose origin holds a line break
// (the engine wrote it, yet a line break would start a header of its own).
ResponseHead responseHead(const CallAnswer& answer, const std::optional<std::string>& origin);

}  // namespace wshell
