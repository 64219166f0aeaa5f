// The proxies Windows configures for a request, as the web view's runtime
// finds them: the user's Internet settings through WinHTTP, either a fixed
// list or, with a configuration script or automatic detection, the answer
// for the request's address. The user policy's proxy rule reads the list
// (core/system_proxy.h).
#pragma once

#include <string>
#include <string_view>

namespace wshell::win32 {

// WinHTTP's proxy list for `url` ("host:port" entries, ';'-separated); empty
// when the system names none or cannot be asked.
std::string systemProxiesFor(std::string_view url);

}  // namespace wshell::win32
