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
  // Parsing is most of what a refusal by origin costs; an origin seen before
  // is answered as it was then.
  {
    const std::lock_guard lock(m_seenLock);
    if (const auto seen = m_seen.find(*origin); seen != m_seen.end()) {
      if (seen->second) return LocalOrigin{};
      return RemoteOrigin{seen->first};
    }
  }
  const bool local = parsedIsLocal(*origin);
  {
    const std::lock_guard lock(m_seenLock);
    if (m_seen.size() >= kSeenOrigins) m_seen.clear();
    m_seen.emplace(*origin, local);
  }
  if (local) return LocalOrigin{};
  return RemoteOrigin{std::string(*origin)};
}

bool OriginClassifier::parsedIsLocal(std::string_view origin) const {
  const auto view = UrlView::parse(origin);
  if (!view) return false;  // also "null": it has no scheme

  // The internal asset address exists in an http and an https form; either
  // scheme is accepted with its own form.
  const bool https = equalsIgnoringAsciiCase(view->scheme, "https");
  const bool webScheme = https || equalsIgnoringAsciiCase(view->scheme, "http");

  // The shell's own files.
  if (webScheme && equalsIgnoringAsciiCase(view->host, kInternalAssetHost)) return true;

  // The application's own pages: what the frontend location can express
  // relative to itself (same scheme, host and port).
  if (m_frontend && m_frontend->hierarchical() && m_frontend->sameOrigin(*view)) return true;

  // Custom protocols registered with the shell, served at `<name>.localhost`.
  // The host must be exactly that, not merely begin with `<name>.`, or a page
  // at `http://<name>.example.org` would pass for the application's own.
  if (webScheme) {
    for (const auto& host : m_protocolHosts) {
      if (equalsIgnoringAsciiCase(view->host, host)) return true;
    }
  }
  return false;
}

}  // namespace wshell
