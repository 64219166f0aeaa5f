// URL parsing and RFC 3986 resolution on top of uriparser. uriparser's
// structures are freed by one small owner; nothing here is hand-parsed beyond
// slicing the ranges uriparser reports.
#include "shell/core/url.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace wshell {
namespace {

// Owns the members of one parsed UriUriA.
class ParsedUri {
 public:
  ParsedUri() = default;
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  ~ParsedUri() {
    if (m_filled) uriFreeUriMembersA(&m_uri);
  }
  UriUriA* get() { return &m_uri; }
  void markFilled() { m_filled = true; }

 private:
  UriUriA m_uri{};
  bool m_filled = false;
};

std::string_view rangeText(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

// Parses `text` as an RFC 3986 URI reference into `out`.
Result<void> parseReference(std::string_view text, ParsedUri& out) {
  const char* errorPos = nullptr;
  const int rc = uriParseSingleUriExA(out.get(), text.data(), text.data() + text.size(), &errorPos);
  if (rc != URI_SUCCESS) {
    const auto at = errorPos != nullptr ? static_cast<std::size_t>(errorPos - text.data()) : text.size();
    return fail("invalid URL `" + std::string(text) + "` (at byte " + std::to_string(at) + ")");
  }
  out.markFilled();
  return {};
}

char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (equalsIgnoringAsciiCase(scheme, "https") || equalsIgnoringAsciiCase(scheme, "wss")) return 443;
  if (equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "ws")) return 80;
  if (equalsIgnoringAsciiCase(scheme, "ftp")) return 21;
  return std::nullopt;
}

// Slices the parts of an absolute URL out of `text` from uriparser's ranges.
Result<UrlView> viewOf(std::string_view text, const UriUriA& uri) {
  UrlView view;
  view.scheme = rangeText(uri.scheme);
  if (view.scheme.empty()) return fail("not an absolute URL: `" + std::string(text) + "`");

  const char* const end = text.data() + text.size();
  const char* pathEnd = end;
  if (uri.query.first != nullptr) {
    view.query = rangeText(uri.query);
    pathEnd = uri.query.first - 1;
  }
  if (uri.fragment.first != nullptr) {
    view.fragment = rangeText(uri.fragment);
    if (uri.query.first == nullptr) pathEnd = uri.fragment.first - 1;
  }

  const char* pathStart = uri.scheme.afterLast + 1;  // after "scheme:"
  const bool hasAuthority = uri.hostText.first != nullptr;
  if (hasAuthority) {
    view.host = rangeText(uri.hostText);
    const std::string_view portText = rangeText(uri.portText);
    if (!portText.empty()) {
      unsigned value = 0;
      const auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
      if (ec != std::errc{} || ptr != portText.data() + portText.size() || value > 65535) {
        return fail("invalid port in URL `" + std::string(text) + "`");
      }
      view.port = static_cast<std::uint16_t>(value);
    }
    // The authority holds no `/`: the path is whatever follows it up to `?`
    // or `#`. The search starts after "scheme://", not at the host's range:
    // for an empty host ("file:///x") uriparser points that range at a
    // constant of its own, outside the text.
    pathStart = std::find(uri.scheme.afterLast + 3, pathEnd, '/');
  }
  view.path = std::string_view(pathStart, static_cast<std::size_t>(pathEnd - pathStart));
  view.hierarchical = hasAuthority || view.path.starts_with('/');
  return view;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string toAsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

Result<UrlView> UrlView::parse(std::string_view text) {
  ParsedUri uri;
  if (auto parsed = parseReference(text, uri); !parsed) return parsed.error();
  return viewOf(text, *uri.get());
}

std::optional<std::uint16_t> UrlView::effectivePort() const { return port ? port : defaultPort(scheme); }

Result<Url> Url::parse(std::string_view text) {
  auto view = UrlView::parse(text);
  if (!view) return view.error();
  Url url;
  url.m_text = std::string(text);
  url.m_scheme = toAsciiLower(view->scheme);
  url.m_host = toAsciiLower(view->host);
  url.m_port = view->port;
  url.m_path = std::string(view->path);
  if (view->query) url.m_query = std::string(*view->query);
  if (view->fragment) url.m_fragment = std::string(*view->fragment);
  url.m_hierarchical = view->hierarchical;
  return url;
}

std::optional<std::uint16_t> Url::effectivePort() const { return m_port ? m_port : defaultPort(m_scheme); }

Result<Url> Url::join(std::string_view reference) const {
  ParsedUri base;
  if (auto parsed = parseReference(m_text, base); !parsed) return parsed.error();
  ParsedUri relative;
  if (auto parsed = parseReference(reference, relative); !parsed) return parsed.error();

  ParsedUri resolved;
  if (uriAddBaseUriExA(resolved.get(), relative.get(), base.get(), URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return fail("cannot resolve `" + std::string(reference) + "` against `" + m_text + "`");
  }
  resolved.markFilled();

  int required = 0;
  if (uriToStringCharsRequiredA(resolved.get(), &required) != URI_SUCCESS) {
    return fail("cannot write the URL resolved from `" + std::string(reference) + "`");
  }
  std::string text(static_cast<std::size_t>(required) + 1, '\0');
  if (uriToStringA(text.data(), resolved.get(), required + 1, nullptr) != URI_SUCCESS) {
    return fail("cannot write the URL resolved from `" + std::string(reference) + "`");
  }
  text.resize(static_cast<std::size_t>(required));
  return Url::parse(text);
}

std::string Url::origin() const {
  std::string text = m_scheme;
  text.append("://");
  if (m_host.find(':') != std::string::npos) {
    text.append("[").append(m_host).append("]");
  } else {
    text.append(m_host);
  }
  if (m_port && m_port != defaultPort(m_scheme)) text.append(":").append(std::to_string(*m_port));
  return text;
}

bool Url::sameOrigin(const Url& other) const {
  return m_scheme == other.m_scheme && m_host == other.m_host && effectivePort() == other.effectivePort();
}

bool Url::sameOrigin(const UrlView& other) const {
  return equalsIgnoringAsciiCase(m_scheme, other.scheme) && equalsIgnoringAsciiCase(m_host, other.host) &&
         effectivePort() == other.effectivePort();
}

}  // namespace wshell
