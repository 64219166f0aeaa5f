/*
 * Turns the text naming a page into the URL to load, trying it as an absolute URL before joining
 * it to the application base, and recognises addresses on the internal asset host.
 */
#include "shell/core/page_address.h"

namespace wshell {

Url applicationBase(const std::optional<Url>& frontendUrl) {
  return frontendUrl ? *frontendUrl : Url::parse(kInternalAssetHttpUrl).value();
}

Result<Url> resolvePageUrl(const std::string& url, const std::optional<Url>& frontendUrl) {
  if (auto absolute = Url::parse(url)) return absolute;

  Url base = applicationBase(frontendUrl);
  if (url == "index.html") return base;
  auto joined = base.join(url);
  if (!joined) return fail("cannot resolve the page `" + url + "`: " + joined.error().message);
  return joined;
}

bool isInternalAssetAddress(std::string_view url) {
  const auto view = UrlView::parse(url);
  if (!view) return false;
  const bool webScheme = equalsIgnoringAsciiCase(view->scheme, "http") || equalsIgnoringAsciiCase(view->scheme, "https");
  return webScheme && equalsIgnoringAsciiCase(view->host, kInternalAssetHost);
}

}  // namespace wshell
