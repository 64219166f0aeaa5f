/*
 * Reduces the challenge address and then each list entry to a lower-case host and a port, and
 * answers true at the first pair that is equal. Schemes and paths play no part in the match. An
 * unusable challenge address ends the search with false, while an unusable entry is merely passed
 * over.
 */
#include "shell/core/system_proxy.h"

#include <cstdint>
#include <optional>
#include <string>

#include "shell/core/url.h"

namespace wshell {
namespace {

constexpr std::string_view kSeparators = "; \t\r\n";
constexpr std::uint16_t kProxyDefaultPort = 80;

struct Address {
  std::string host;
  std::uint16_t port;
};

// The host and port of `uri`; without a written port, `defaultPort`, or the
// scheme's own when that is empty.
std::optional<Address> addressOf(std::string_view uri, std::optional<std::uint16_t> defaultPort) {
  const auto view = UrlView::parse(uri);
  if (!view || view->host.empty()) return std::nullopt;
  const auto port = view->port ? view->port : defaultPort ? defaultPort : view->effectivePort();
  if (!port) return std::nullopt;
  std::string host(view->host);
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return Address{std::move(host), *port};
}

}  // namespace

bool namesSystemProxy(std::string_view challengeUri, std::string_view proxyList) {
  const auto asked = addressOf(challengeUri, std::nullopt);
  if (!asked) return false;
  while (!proxyList.empty()) {
    const auto start = proxyList.find_first_not_of(kSeparators);
    if (start == std::string_view::npos) break;
    proxyList.remove_prefix(start);
    const auto end = proxyList.find_first_of(kSeparators);
    std::string_view entry = proxyList.substr(0, end);
    // The npos case needs its own length, since remove_prefix must not exceed the view's size.
    proxyList.remove_prefix(end == std::string_view::npos ? proxyList.size() : end);
    // "https=host:port": the scheme the entry serves, not the proxy's own.
    if (const auto equals = entry.find('='); equals != std::string_view::npos) entry.remove_prefix(equals + 1);
    // UrlView::parse needs a scheme: "p:8080" alone would read as scheme "p" with no host.
    const std::string uri = entry.find("://") == std::string_view::npos ? "http://" + std::string(entry)
                                                                        : std::string(entry);
    const auto proxy = addressOf(uri, kProxyDefaultPort);
    if (proxy && proxy->host == asked->host && proxy->port == asked->port) return true;
  }
  return false;
}

}  // namespace wshell
