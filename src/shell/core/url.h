// Absolute URLs, parsed and resolved by RFC 3986 (Boost.URL does the work).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace wshell {

// The parts of an absolute URL as views into its text, exactly as written:
// for quick tests (such as a calling page's origin) that need no copy.
struct UrlView {
  std::string_view scheme;
  std::string_view host;  // without IPv6 brackets; empty when there is no authority
  std::optional<std::uint16_t> port;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
  bool hierarchical = true;  // has an authority or a path that begins with `/`

  // Parses an absolute URL (scheme required).
  static Result<UrlView> parse(std::string_view text);
  std::optional<std::uint16_t> effectivePort() const;  // written, or the scheme's default
};

class Url {
 public:
  // Parses an absolute URL (scheme required). The text is kept as written;
  // scheme and host are also kept lower-cased for comparisons.
  static Result<Url> parse(std::string_view text);

  const std::string& str() const { return m_text; }
  const std::string& scheme() const { return m_scheme; }  // lower-case
  const std::string& host() const { return m_host; }      // lower-case, without IPv6 brackets
  std::optional<std::uint16_t> port() const { return m_port; }  // as written
  std::optional<std::uint16_t> effectivePort() const;           // written, or the scheme's default
  const std::string& path() const { return m_path; }
  const std::optional<std::string>& query() const { return m_query; }
  const std::optional<std::string>& fragment() const { return m_fragment; }
  bool hierarchical() const { return m_hierarchical; }

  // Resolves `reference` against this URL (RFC 3986, section 5).
  Result<Url> join(std::string_view reference) const;

  // The serialised origin, as engines report it: "scheme://host[:port]",
  // lower-case, the port left out when it is the scheme's default.
  std::string origin() const;

  // Same scheme, host and (effective) port.
  bool sameOrigin(const Url& other) const;
  bool sameOrigin(const UrlView& other) const;

  bool operator==(const Url& other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
  std::string m_scheme;
  std::string m_host;
  std::optional<std::uint16_t> m_port;
  std::string m_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
  bool m_hierarchical = true;
};

// ASCII case-insensitive equality (schemes and host names).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// `text` with its ASCII capitals lower-cased; every other byte unchanged.
std::string toAsciiLower(std::string_view text);

}  // namespace wshell
