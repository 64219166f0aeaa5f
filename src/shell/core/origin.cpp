#include "shell/core/origin.h"

#include "shell/core/page_address.h"

namespace wshell {

OriginClassifier::OriginClassifier(std::optional<Url> frontendUrl, const std::vector<std::string>& customProtocols)
    : m_frontend(std::move(frontendUrl)) {
  for (const auto& name : customProtocols) m_protocolHosts.push_back(toAsciiLower(name) + ".localhost");
  // Each of these is local by the rules below; an exact match needs no parse.
  if (m_frontend && m_frontend->hierarchical()) m_knownLocal.push_back(m_frontend->origin());
  for (std::string_view scheme : {"http://", "https://"}) {
    m_knownLocal.push_back(std::string(scheme).append(kInternalAssetHost));
    for (const auto& host : m_protocolHosts) m_knownLocal.push_back(std::string(scheme).append(host));
  }
}

CallOrigin OriginClassifier::classify(std::optional<std::string_view> origin) const {
  if (!origin) return RemoteOrigin{};
  for (const auto& known : m_knownLocal) {
    if (*origin == known) return LocalOrigin{};
  }
  const auto view = UrlView::parse(*origin);
  if (!view) return RemoteOrigin{std::string(*origin)};  // also "null": it has no scheme

  // The internal asset address exists in an http and an https form; either
  // scheme is accepted with its own form.
  const bool https = equalsIgnoringAsciiCase(view->scheme, "https");
  const bool webScheme = https || equalsIgnoringAsciiCase(view->scheme, "http");

  // The shell's own files.
  if (webScheme && equalsIgnoringAsciiCase(view->host, kInternalAssetHost)) return LocalOrigin{};

  // The application's own pages: what the frontend location can express
  // relative to itself (same scheme, host and port).
  if (m_frontend && m_frontend->hierarchical() && m_frontend->sameOrigin(*view)) return LocalOrigin{};

  // Custom protocols registered with the shell, served at `<name>.localhost`.
  // The host must be exactly that, not merely begin with `<name>.`, or a page
  // at `http://<name>.example.org` would pass for the application's own.
  if (webScheme) {
    for (const auto& host : m_protocolHosts) {
      if (equalsIgnoringAsciiCase(view->host, host)) return LocalOrigin{};
    }
  }
  return RemoteOrigin{std::string(*origin)};
}

}  // namespace wshell
