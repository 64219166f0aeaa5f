// The bridge's transport on WebView2: carries each command call from a page
// to the core and the reply back, as the GTK backend does on WebKit.
//
// Why a custom scheme: a page calls by POSTing to `wshell-ipc://localhost/`
// with fetch (the same endpoint as on Linux). The scheme is registered with
// the environment (ICoreWebView2EnvironmentOptions4) as secure, so an https
// page may fetch it, and with the allowed origins "*", so a page of any
// origin may send to it and the core gives every refused page its reply
// text. Each web view asks for the scheme's requests with
// AddWebResourceRequestedFilter; WebResourceRequested then hands over every
// request of every frame of that view, before anything leaves the process.
// The engine sets such a request's Origin header to the calling frame's
// origin, which no page script can set or forge, and the request comes to
// the handler of the web view that sent it, which knows its label and the
// document it shows. Each request is its own reply path through its
// deferral, completed on the loop at once or later (a command run off the
// loop).
//
// Weighed and rejected: an http(s) endpoint on a reserved host, intercepted
// the same way, would go out to the network (`.localhost` is the loopback
// interface, where any program may listen) on any request the filter missed;
// a custom scheme that nobody answers fails instead. Web messages
// (chrome.webview.postMessage) tell the sending document's URL, but reach
// the top document's handler only; frames need a handler each and a reply
// posted back to the right one.
//
// A request without an Origin header or with the origin "null" (sandboxed
// and data: frames) is classified like any other call and is never local.
// A request that is not a POST, or whose call the core drops, is answered
// with a bare 403 that allows no origin: the page sees a failed fetch and
// learns nothing else. What a request goes through on its way to the core
// is the core's (receiveCall, call_transport.h); here is the platform's
// read of its body, the request's content stream, which WebView2 holds
// whole when it raises the event.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/call_transport.h"
#include "shell/core/page_track.h"
#include "shell/core/platform.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace wshell::win32 {

// The core's scheme (call_transport.h) as WebView2 takes it, and the filter
// that hands a web view's requests for it to the transport.
inline constexpr std::wstring_view kCallSchemeWide = L"wshell-ipc";
inline constexpr std::wstring_view kCallRequestFilter = L"wshell-ipc://*";

constexpr bool sameAscii(std::wstring_view wide, std::string_view narrow) {
  if (wide.size() != narrow.size()) return false;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] != static_cast<wchar_t>(narrow[i])) return false;
  }
  return true;
}
static_assert(sameAscii(kCallSchemeWide, kCallScheme));
static_assert(sameAscii(kCallRequestFilter.substr(0, kCallScheme.size()), kCallScheme));

// The request in `args`, sent by the web view `label` while it showed
// `page`, goes to the core (receiveCall). `environment` makes the reply.
void takeCallRequest(const std::shared_ptr<HostLink>& link, const ComPtr<ICoreWebView2Environment>& environment,
                     ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& label, PageId page);

}  // namespace wshell::win32
