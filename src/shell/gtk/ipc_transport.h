// The bridge's transport on WebKitGTK: carries each command call from a page
// to Bridge::decide() and the reply back, and pushes data from the shell to a
// page's callbacks.
//
// Why a URI scheme: a page calls by POSTing to `wshell-ipc://localhost/` with
// fetch. The scheme is registered on the web context as secure (or an https
// page could not fetch it at all) and CORS-enabled, so the engine itself
// attaches the calling frame's origin as the request's Origin header, which
// no page script can set or forge, and the request names its web view. Each
// request is its own reply path, finished on the loop at once or later (a
// command run off the loop), so no frame has to be found again for a reply.
// Script message handlers, the alternative, do not tell which frame posted;
// a relay through an isolated script world could, but costs a second hop in
// each direction for nothing the Origin header does not already give.
//
// A request without an Origin header (a `no-cors` fetch) or with the origin
// "null" (sandboxed and data: frames) is classified like any other call and
// is never local, so it runs nothing that the access table guards.
//
// Any frame can post to the scheme, key or not, so a body is read without
// blocking the loop and no further than the bridge's cap (kMaxCallBytes),
// large ones are parsed on a worker, and nothing is parsed past a wrong key.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/bridge.h"
#include "core/json.h"
#include "loop_dispatch.h"

namespace wshell::gtk {

class IpcTransport {
 public:
  // The scheme pages send calls to, and the address they use on it.
  static constexpr std::string_view kScheme = "wshell-ipc";
  static constexpr std::string_view kEndpoint = "wshell-ipc://localhost/";

  // The page API (window.__wshell__) with this run's invoke key in it: the
  // first script of every page and frame.
  static std::string pageApiScript(std::string_view invokeKey);

  // Registers the scheme on `context` (once per context). `bridge` decides
  // every call; Background commands run on `workers`. Both must outlive the
  // transport, and the families the bridge names must outlive `workers`.
  IpcTransport(WebKitWebContext* context, const Bridge& bridge, WorkerPool& workers);
  ~IpcTransport();

  IpcTransport(const IpcTransport&) = delete;
  IpcTransport& operator=(const IpcTransport&) = delete;

 private:
  class State;
  std::shared_ptr<State> m_state;
};

// Calls the page API's callback `callbackId` with `payload` in the main frame
// of `view`, if the view still shows the document `pageId`; otherwise the
// push is dropped. Run-loop thread only.
void pushToPage(WebKitWebView* view, std::uint64_t pageId, std::uint64_t callbackId, const Json& payload);

}  // namespace wshell::gtk
