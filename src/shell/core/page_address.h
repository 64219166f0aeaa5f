// Where a window's page is, and the one address no page may come from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"
#include "shell/core/url.h"

namespace wshell {

// The address the shell serves the application's own files from, per scheme.
inline constexpr std::string_view kInternalAssetHost = "wshell.localhost";
inline constexpr std::string_view kInternalAssetHttpUrl = "http://wshell.localhost/";
inline constexpr std::string_view kInternalAssetHttpsUrl = "https://wshell.localhost/";

// Whether `url` is at the internal asset address: either scheme, any port.
// Callers from there count as the application's own, which holds only while
// the shell itself answers that address. This shell serves nothing there
// (its embedded asset table is empty), and engines resolve every `.localhost`
// name to the loopback interface, where any program could answer: so no web
// view of the shell loads a document from it.
bool isInternalAssetAddress(std::string_view url);

// The absolute URL a window loads: `url` unchanged when absolute, the base
// itself for "index.html", otherwise `url` resolved against the base (the
// frontend URL, or the internal asset address in its http form when there is
// none). A join that fails is an error.
Result<Url> resolvePageUrl(const std::string& url, const std::optional<Url>& frontendUrl);

// The application's own location: the frontend URL, or the internal asset
// address in its http form when the record gives none.
Url applicationBase(const std::optional<Url>& frontendUrl);

}  // namespace wshell
