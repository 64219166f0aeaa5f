// Whether a password challenge comes from a proxy the user's system chose,
// for an engine that reports only the address that asked: WebView2 gives
// "the URI of the proxy server" for a proxy's challenge and the request's
// own URI for a server's. The challenge is a proxy's when that address is
// one of the proxies the system lists for the request; never a guess from
// the host name.
#pragma once

#include <string_view>

namespace wshell {

// `proxyList`: the system's proxies in Windows's form (WinHTTP's and the
// Internet settings'): entries separated by ';' or white space, each
// "[scheme=][scheme://]host[:port]"; an entry without a port is port 80.
// `challengeUri`: the address the engine says asked for a password.
bool namesSystemProxy(std::string_view challengeUri, std::string_view proxyList);

}  // namespace wshell
