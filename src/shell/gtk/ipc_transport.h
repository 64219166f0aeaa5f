// The bridge's transport on WebKitGTK: carries each command call from a page
// to the core and the reply back.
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
// blocking the loop and no further than the bridge's cap (kMaxCallBytes).
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "shell/core/call_transport.h"
#include "shell/core/platform.h"

namespace wshell::gtk {

class IpcTransport {
 public:
  // The scheme pages send calls to, and the address they use on it.
  static constexpr std::string_view kScheme = kCallScheme;
  static constexpr std::string_view kEndpoint = kCallEndpoint;

  // Registers the scheme on `context` (once per context) and hands every
  // call to `host`, which must outlive the transport.
  IpcTransport(WebKitWebContext* context, PlatformHost& host);
  ~IpcTransport();

  IpcTransport(const IpcTransport&) = delete;
  IpcTransport& operator=(const IpcTransport&) = delete;

 private:
  class State;
  std::shared_ptr<State> m_state;
};

}  // namespace wshell::gtk
