// Glob patterns for window and web-view labels, the classification of calling
// pages and the lookup of a call's grants in the command access table.
#include "acl.h"

#include "context.h"

namespace wshell {

// ---- GlobPattern ----------------------------------------------------------

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.m_text = std::string(pattern);
  if (pattern.find_first_of("*?[") == std::string_view::npos) return glob;  // plain label

  glob.m_plain = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      // A run of stars is one star.
      if (glob.m_tokens.empty() || glob.m_tokens.back().kind != Kind::AnyRun) {
        glob.m_tokens.push_back({Kind::AnyRun, 0, false, 0, 0});
      }
    } else if (c == '?') {
      glob.m_tokens.push_back({Kind::AnyOne, 0, false, 0, 0});
    } else if (c == '[') {
      std::size_t j = i + 1;
      const bool negated = j < pattern.size() && pattern[j] == '!';
      if (negated) ++j;
      const auto first = static_cast<std::uint16_t>(glob.m_ranges.size());
      const std::size_t setStart = j;
      bool closed = false;
      while (j < pattern.size()) {
        if (pattern[j] == ']' && j > setStart) {
          closed = true;
          break;
        }
        char low = pattern[j];
        char high = low;
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          high = pattern[j + 2];
          if (static_cast<unsigned char>(high) < static_cast<unsigned char>(low)) {
            return fail("invalid glob pattern `" + glob.m_text + "`: range " + std::string(1, low) + "-" +
                        std::string(1, high) + " is out of order");
          }
          j += 2;
        }
        glob.m_ranges.push_back({low, high});
        ++j;
      }
      if (!closed) return fail("invalid glob pattern `" + glob.m_text + "`: `[` without its `]`");
      const auto count = static_cast<std::uint16_t>(glob.m_ranges.size() - first);
      glob.m_tokens.push_back({Kind::Set, 0, negated, first, count});
      i = j;
    } else {
      glob.m_tokens.push_back({Kind::Literal, c, false, 0, 0});
    }
  }
  return glob;
}

bool GlobPattern::matchesSet(const Token& token, char c) const {
  const auto u = static_cast<unsigned char>(c);
  bool in = false;
  for (std::size_t r = token.first; r < token.first + token.count && !in; ++r) {
    in = u >= static_cast<unsigned char>(m_ranges[r].low) && u <= static_cast<unsigned char>(m_ranges[r].high);
  }
  return in != token.negated;
}

bool GlobPattern::matches(std::string_view label) const {
  if (m_plain) return label == m_text;

  // Greedy match that backtracks to the last `*`: linear for one star,
  // at worst tokens x label bytes.
  std::size_t t = 0, s = 0;
  std::size_t starToken = std::string_view::npos, starLabel = 0;
  while (s < label.size()) {
    if (t < m_tokens.size()) {
      const Token& token = m_tokens[t];
      if (token.kind == Kind::AnyRun) {
        starToken = t++;
        starLabel = s;
        continue;
      }
      const bool one = token.kind == Kind::AnyOne || (token.kind == Kind::Literal && token.literal == label[s]) ||
                       (token.kind == Kind::Set && matchesSet(token, label[s]));
      if (one) {
        ++t;
        ++s;
        continue;
      }
    }
    if (starToken == std::string_view::npos) return false;
    t = starToken + 1;
    s = ++starLabel;
  }
  while (t < m_tokens.size() && m_tokens[t].kind == Kind::AnyRun) ++t;
  return t == m_tokens.size();
}

// ---- Origin classification ------------------------------------------------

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

// ---- find_grants ----------------------------------------------------------

namespace {

bool covers(const CallContext& context, const CallOrigin& origin) {
  if (std::holds_alternative<LocalContext>(context)) return std::holds_alternative<LocalOrigin>(origin);
  // Remote grants are part of the model but no table of this program holds
  // one; without a URL-pattern language of its own, a remote context matches
  // only the exact URL it names.
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote != nullptr && remote->url == std::get<RemoteContext>(context).urlPattern;
}

bool anyMatches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<CommandGrant>> CommandAccessTable::find_grants(std::string_view command,
                                                                         std::string_view windowLabel,
                                                                         std::string_view webviewLabel,
                                                                         const CallOrigin& origin) const {
  if (const auto refusal = refused.find(command); refusal != refused.end()) {
    for (const auto& grant : refusal->second) {
      if (covers(grant.context, origin)) return std::nullopt;
    }
  }
  const auto entry = allowed.find(command);
  if (entry == allowed.end()) return std::nullopt;

  std::vector<CommandGrant> kept;
  for (const auto& grant : entry->second) {
    if (!covers(grant.context, origin)) continue;
    if (anyMatches(grant.webviews, webviewLabel) || anyMatches(grant.windows, windowLabel)) kept.push_back(grant);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace wshell
