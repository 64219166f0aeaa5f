// URL parsing and RFC 3986 resolution on top of Boost.URL (header-only where
// Boost still ships it so, the Windows edition's form; the library elsewhere). Nothing here is hand-parsed beyond reading the parts
// Boost.URL reports, which are views into the text as written.
//
// Why Boost.URL and not uriparser (or WinHTTP's parser on Windows): the
// Windows edition's cross toolchain has no uriparser, and two parsers would
// give two answers on the edges (empty hosts, dot segments) where the
// origin check must give one. Boost.URL is strict RFC 3986 and returns views,
// so both editions run this one file.
#include "shell/core/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
// Boost.URL's compiled part, built into this one translation unit where
// Boost ships it as a header, so that no Boost library is linked (Boost 1.83
// dropped that form: there the build links Boost::url instead; see
// src/shell/CMakeLists.txt).
#if QERP_BOOST_URL_HEADER_ONLY
#include <boost/url/src.hpp>
#endif

#include <algorithm>
#include <charconv>

namespace wshell {
namespace {

char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (equalsIgnoringAsciiCase(scheme, "https") || equalsIgnoringAsciiCase(scheme, "wss")) return 443;
  if (equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "ws")) return 80;
  if (equalsIgnoringAsciiCase(scheme, "ftp")) return 21;
  return std::nullopt;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t cut = output.rfind('/');  // the last segment and its `/`, if any
      output.erase(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', 1);
      const std::string_view segment = input.substr(0, next);
      output.append(segment);
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// An RFC 3986 URI is written in printable ASCII. Text with any other byte is
// refused before Boost.URL sees it: Boost.URL 1.81 trips over its own
// assertion on some of it (a path ending in a byte above 0x7F, such as
// "t0:\xD5", found by the fuzz target of origins).
bool printableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7F'; });
}

Result<boost::urls::url_view> parseAbsolute(std::string_view text) {
  if (!printableAscii(text)) return fail("invalid URL `" + std::string(text) + "`: not printable ASCII");
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) {
    // An absolute URL's grammar needs a scheme; say so when that is what is missing.
    if (boost::urls::parse_relative_ref(text)) return fail("not an absolute URL: `" + std::string(text) + "`");
    return fail("invalid URL `" + std::string(text) + "`: " + parsed.error().message());
  }
  return *parsed;
}

// The parts of `uri`, a parse of `text`, as views into `text`.
Result<UrlView> viewOf(std::string_view text, const boost::urls::url_view& uri) {
  UrlView view;
  view.scheme = uri.scheme();
  if (uri.has_authority()) {
    // The address form leaves out an IPv6 literal's brackets.
    view.host = uri.encoded_host_address();
    if (uri.has_port() && !uri.port().empty()) {
      const std::string_view portText = uri.port();
      unsigned value = 0;
      const auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
      if (ec != std::errc{} || ptr != portText.data() + portText.size() || value > 65535) {
        return fail("invalid port in URL `" + std::string(text) + "`");
      }
      view.port = static_cast<std::uint16_t>(value);
    }
  }
  view.path = uri.encoded_path();
  // After an authority the path is empty or begins with `/` (RFC 3986,
  // path-abempty). Boost.URL 1.81 lets a port's trailing non-digits slip into
  // the path ("https://host:8x/" gives port 8, path "x/"); this refuses them.
  if (uri.has_authority() && !view.path.empty() && !view.path.starts_with('/')) {
    return fail("invalid port in URL `" + std::string(text) + "`");
  }
  if (uri.has_query()) view.query = std::string_view(uri.encoded_query());
  if (uri.has_fragment()) view.fragment = std::string_view(uri.encoded_fragment());
  view.hierarchical = uri.has_authority() || view.path.starts_with('/');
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
  return viewOf(text, TRY(parseAbsolute(text)));
}

std::optional<std::uint16_t> UrlView::effectivePort() const { return port ? port : defaultPort(scheme); }

Result<Url> Url::parse(std::string_view text) {
  const UrlView view = TRY(UrlView::parse(text));
  Url url;
  url.m_text = std::string(text);
  url.m_scheme = toAsciiLower(view.scheme);
  url.m_host = toAsciiLower(view.host);
  url.m_port = view.port;
  url.m_path = std::string(view.path);
  if (view.query) url.m_query = std::string(*view.query);
  if (view.fragment) url.m_fragment = std::string(*view.fragment);
  url.m_hierarchical = view.hierarchical;
  return url;
}

std::optional<std::uint16_t> Url::effectivePort() const { return m_port ? m_port : defaultPort(m_scheme); }

// RFC 3986, section 5.2.2 (strict), on the parts Boost.URL parsed. Boost.URL
// 1.81's own resolve() was measured against this section and differs from it:
// it keeps `..` segments that climb above the root ("http://a/../g"),
// writes "/./" for a path that ends at the root, and removes dot segments
// from a base path that the reference leaves alone.
Result<Url> Url::join(std::string_view reference) const {
  auto base = parseAbsolute(m_text);
  if (!base) return base.error();
  const auto refused = [&] { return fail("cannot resolve `" + std::string(reference) + "` against `" + m_text + "`"); };
  if (!printableAscii(reference)) return refused();
  auto parsed = boost::urls::parse_uri_reference(reference);
  if (!parsed) return refused();
  const boost::urls::url_view& ref = *parsed;

  std::string_view scheme = base->scheme();
  std::optional<std::string_view> authority;
  std::string path;
  std::optional<std::string_view> query;
  if (ref.has_scheme()) {
    scheme = ref.scheme();
    if (ref.has_authority()) authority = ref.encoded_authority();
    path = removeDotSegments(ref.encoded_path());
    if (ref.has_query()) query = ref.encoded_query();
  } else {
    if (ref.has_authority()) {
      authority = ref.encoded_authority();
      path = removeDotSegments(ref.encoded_path());
      if (ref.has_query()) query = ref.encoded_query();
    } else {
      const std::string_view basePath = base->encoded_path();
      const std::string_view refPath = ref.encoded_path();
      if (refPath.empty()) {
        path = basePath;
        if (ref.has_query()) {
          query = ref.encoded_query();
        } else if (base->has_query()) {
          query = base->encoded_query();
        }
      } else {
        if (refPath.starts_with('/')) {
          path = removeDotSegments(refPath);
        } else if (base->has_authority() && basePath.empty()) {
          path = removeDotSegments("/" + std::string(refPath));
        } else {
          const std::size_t slash = basePath.rfind('/');
          const std::string merged =
              std::string(slash == std::string_view::npos ? std::string_view() : basePath.substr(0, slash + 1)) +
              std::string(refPath);
          path = removeDotSegments(merged);
        }
        if (ref.has_query()) query = ref.encoded_query();
      }
      if (base->has_authority()) authority = base->encoded_authority();
    }
  }

  // Section 5.3: recomposition.
  std::string text(scheme);
  text.append(":");
  if (authority) text.append("//").append(*authority);
  text.append(path);
  if (query) text.append("?").append(*query);
  if (ref.has_fragment()) text.append("#").append(std::string_view(ref.encoded_fragment()));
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
