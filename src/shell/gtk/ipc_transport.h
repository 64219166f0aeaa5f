// The bridge's transport on WebKitGTK: carries each command call from a page
// to the core and the reply back.
//
// Why a URI scheme: a page calls by POSTing to the core's endpoint
// (kCallEndpoint) with fetch. The scheme is registered on the web context as
// secure (or an https page could not fetch it at all) and CORS-enabled, so
// the engine itself attaches the calling frame's origin as the request's
// Origin header, which no page script can set or forge, and the request
// names its web view. Each request is its own reply path, finished on the
// loop at once or later (a command run off the loop), so no frame has to be
// found again for a reply. Script message handlers, the alternative, do not
// tell which frame posted; a relay through an isolated script world could,
// but costs a second hop in each direction for nothing the Origin header
// does not already give.
//
// A request without an Origin header (a `no-cors` fetch) or with the origin
// "null" (sandboxed and data: frames) is classified like any other call and
// is never local, so it runs nothing that the access table guards. What a
// request goes through on its way to the core is the core's (receiveCall,
// call_transport.h); here is the platform's read of its body, which gives
// what the engine already holds at once and waits for the rest without
// blocking the loop.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/core/page_track.h"

namespace wshell::gtk {

// Registers the call scheme on `context` (once per context) and hands every
// request of it from a web view the engine made to the core, for the host
// that `link` names. The context may outlive the engine: a request after the
// link has gone is refused.
void registerCallScheme(WebKitWebContext* context, const std::shared_ptr<HostLink>& link);

}  // namespace wshell::gtk
