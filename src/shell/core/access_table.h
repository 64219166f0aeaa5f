// The command access table and the lookup of a call's grants in it: what the
// bridge decides every call from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/glob.h"
#include "shell/core/origin.h"
#include "shell/core/permissions.h"

namespace wshell {

struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};
struct RemoteContext {
  std::string urlPattern;
  bool operator==(const RemoteContext&) const = default;
};
using CallContext = std::variant<LocalContext, RemoteContext>;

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
