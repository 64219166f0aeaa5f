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

// A whole-label, case-sensitive glob (`*`, `?`, `[...]`, `[!...]`).
class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
  // compiled form: chosen by the implementation
  struct Token;
  std::vector<std::variant<char, int>> m_tokens;  // placeholder layout, see acl.cpp
};

struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};
struct RemoteContext {
  std::string urlPattern;
  bool operator==(const RemoteContext&) const = default;
};
using CallContext = std::variant<LocalContext, RemoteContext>;

struct LocalOrigin {};
struct RemoteOrigin {
  std::string url;
};
using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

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

  // Grants that let this call through, or nothing (refused).
  std::optional<std::vector<CommandGrant>> find_grants(std::string_view command, std::string_view windowLabel,
                                                       std::string_view webviewLabel, const CallOrigin& origin) const;
};

// The catalogue and the table, joined: what the bridge decides calls from.
struct AccessControl {
  PermissionCatalogue catalogue;
  CommandAccessTable table;
};

}  // namespace wshell
