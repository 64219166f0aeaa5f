// The command access table built from the expanded grant, and the
// access-control object that joins it with the catalogue.
#include "access/access_control.h"

#include <string>
#include <vector>

#include "access/capability.h"
#include "access/catalogue.h"
#include "access/grant_expansion.h"
#include "shell/core/fatal.h"

namespace qerp::access {

namespace {

std::vector<wshell::GlobPattern> compilePatterns(std::span<const std::string_view> patterns) {
  std::vector<wshell::GlobPattern> compiled;
  for (std::string_view text : patterns) {
    auto pattern = wshell::GlobPattern::compile(text);
    if (!pattern) throw wshell::FatalError("capability `" + std::string(kMainCapability.identifier) +
                                           "`: " + pattern.error().message);
    compiled.push_back(std::move(pattern).value());
  }
  return compiled;
}

// One grant per context of the capability: the local one, then one per remote URL pattern.
std::vector<wshell::CommandGrant> grantsOf(const CapabilityData& capability) {
  std::vector<wshell::CallContext> contexts;
  if (capability.local) contexts.emplace_back(wshell::LocalContext{});
  for (std::string_view url : capability.remoteUrls) contexts.emplace_back(wshell::RemoteContext{std::string(url)});

  std::vector<wshell::CommandGrant> grants;
  for (auto& context : contexts) {
    grants.push_back({std::nullopt, compilePatterns(capability.windows), compilePatterns(capability.webviews),
                      std::move(context)});
  }
  return grants;
}

}  // namespace

wshell::CommandAccessTable buildCommandAccessTable() {
  wshell::CommandAccessTable table;
  // The patterns are compiled once; every entry holds its own copy of the grants.
  const std::vector<wshell::CommandGrant> grants = grantsOf(kMainCapability);
  for (const CommandName& name : kAllowedCommands) table.allowed.emplace(std::string(name.view()), grants);
  return table;
}

wshell::AccessControl buildAccessControl() {
  return wshell::AccessControl{buildPermissionCatalogue(), buildCommandAccessTable()};
}

}  // namespace qerp::access
