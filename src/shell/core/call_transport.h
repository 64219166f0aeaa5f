// What every backend's call transport shares: the scheme and address pages
// post calls to, the steps a request of the scheme takes from the engine to
// the core (receiveCall), and the head of each reply. Both engines hand a
// request of the scheme to the backend before anything leaves the process;
// why a custom scheme, and how each engine tells the caller's origin, is
// said beside each transport (gtk/ipc_transport.h, win32/ipc_transport.h).
//
// Message form (docs/bridge.md): a call is a POST whose body is the JSON text
// {"key": <invoke key>, "cmd": <command name>, "args": <JSON value>,
// "top": <bool>}, sent as text/plain so that the engine needs no preflight.
// The reply is 200 with the JSON reply as body, or 400 with the failure
// text; both carry Access-Control-Allow-Origin set to the caller's own
// origin, so only the calling frame can read them.
//
// Any frame can post to the scheme, with or without the key, so what a post
// costs is bounded before anything is checked: the body is read a chunk per
// turn of the loop and no further than kMaxCallBytes, and the core parses a
// large one on a worker, with its nesting bounded (parseCallMessage).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/page_track.h"
#include "shell/core/platform.h"

namespace wshell {

// The scheme pages send calls to, and the address they use on it.
inline constexpr std::string_view kCallScheme = "wshell-ipc";
inline constexpr std::string_view kCallEndpoint = "wshell-ipc://localhost/";

// How much of a body one turn of the loop reads: small enough that a large
// body is read over several turns and does not hold the window still.
inline constexpr std::size_t kReadChunk = 1024 * 1024;

// A request of the call scheme as the engine hands it to the backend: its
// method and headers as the engine set them (never as the page says), and
// its body, read through the one platform hook, readSome.
class CallRequest {
 public:
  // How many bytes one read gave (0: the body is at its end); nothing when
  // the body cannot be read.
  using ReadDone = std::function<void(std::optional<std::size_t> count)>;

  virtual ~CallRequest() = default;
  // "POST" for a call; empty when the engine tells none.
  virtual std::string method() const = 0;
  // The value of the header `name`; absent when the request has none.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // Reads the next bytes of the body into `into` (never empty) and calls
  // `done` once: at once with what is there already, or at a later turn of
  // the loop when a read has to wait. A request without a body gives 0.
  virtual void readSome(std::span<char> into, ReadDone done) = 0;
};

// Takes one request of the call scheme from the web view `label` while it
// showed `page`: a request that is not a POST (a load of the scheme: an
// image, a navigation) is refused at once; a POST's Origin header becomes
// the call's origin, and its body is read up to kMaxCallBytes and one byte
// more (a body over the cap is refused on what came before it), what is
// there at once in this turn and then kReadChunk a turn, and handed to the
// host with `reply`. A body that cannot be read, or a host gone meanwhile
// (the link detached), is refused. Loop thread only.
void receiveCall(const std::shared_ptr<HostLink>& link, std::string label, PageId page,
                 std::unique_ptr<CallRequest> request, std::unique_ptr<CallReply> reply);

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
