// Absolute URLs, parsed and resolved by RFC 3986 (uriparser does the work).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace wshell {

class Url {
 public:
  // Parses an absolute URL (scheme required). Hosts are kept as written; the
  // scheme and host compare case-insensitively in sameOrigin().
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

  // Same scheme, host and (effective) port.
  bool sameOrigin(const Url& other) const;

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

}  // namespace wshell
