// The command access table and the bridge's allow-or-refuse decision: origin
// classification and find_grants. Patterns are compiled once, at creation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "permissions.h"
#include "result.h"
#include "url.h"

namespace wshell {

// A whole-label, case-sensitive glob: `*` (any run), `?` (any one byte),
// `[...]` and `[!...]` (one byte in / not in the set; `a-z` ranges; a `]`
// first in the set is a member). Labels are ASCII, so bytes are characters.
class GlobPattern {
 public:
  // Fails on an unclosed `[` or a range whose ends are out of order.
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return m_text; }

 private:
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  struct Token {
    Kind kind;
    char literal;          // Literal
    bool negated;          // Set
    std::uint16_t first;   // Set: its ranges in m_ranges
    std::uint16_t count;
  };
  struct Range {
    char low, high;
  };
  bool matchesSet(const Token& token, char c) const;

  std::string m_text;
  bool m_plain = true;  // no wildcard: matches its own text only, no tokens kept
  std::vector<Token> m_tokens;
  std::vector<Range> m_ranges;
};

struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};
struct RemoteContext {
  std::string urlPattern;
  bool operator==(const RemoteContext&) const = default;
};
using CallContext = std::variant<LocalContext, RemoteContext>;

struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};
using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// Decides which calling pages are the application's own. `origin` is the
// calling frame's origin as the engine reports it ("https://host:port");
// absent, unparsable or "null" (sandboxed and data: frames) is never local.
class OriginClassifier {
 public:
  // `customProtocols`: names of the custom protocols registered with the shell.
  OriginClassifier(std::optional<Url> frontendUrl, const std::vector<std::string>& customProtocols);

  CallOrigin classify(std::optional<std::string_view> origin) const;

 private:
  std::optional<Url> m_frontend;
  std::vector<std::string> m_protocolHosts;  // "<name>.localhost", lower-case
  // Local origins in the serialised form engines send: answered without parsing.
  std::vector<std::string> m_knownLocal;
};

struct CommandGrant {
  std::optional<std::uint64_t> scopeId;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  CallContext context;
};

struct CommandAccessTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> refused;
  std::map<std::uint64_t, std::string> scopeStore;     // unused by this program
  std::map<std::string, std::string> globalScopes;     // unused by this program
  bool checksAppCommands = false;

  // Grants that let this call through (copies, in table order), or nothing
  // (refused). A covering entry in `refused` wins over every grant.
  std::optional<std::vector<CommandGrant>> find_grants(std::string_view command, std::string_view windowLabel,
                                                       std::string_view webviewLabel, const CallOrigin& origin) const;
};

// The catalogue and the table, joined: what the bridge decides calls from.
struct AccessControl {
  PermissionCatalogue catalogue;
  CommandAccessTable table;
};

}  // namespace wshell
