// The catalogue as the bridge keeps it, built from the constant family data.
#include "access/catalogue.h"

#include <string>

namespace qerp::access {

namespace {

// Must map names as namesCommand in catalogue.h does: `allow-` and `emit_to` give `allow-emit-to`,
// the spelling the default sets use.
std::string permissionName(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name.push_back(c == '_' ? '-' : c);
  return name;
}

}  // namespace

wshell::PermissionCatalogue buildPermissionCatalogue() {
  wshell::PermissionCatalogue catalogue;
  for (const FamilyData& data : kFamilies) {
    wshell::PermissionFamily family;
    // `core` has no commands, so this loop adds nothing and the family carries only its default
    // set.
    for (std::string_view command : data.commands) {
      std::string allow = permissionName("allow-", command);
      std::string deny = permissionName("deny-", command);
      // The name is both key and field, while the command inside keeps its underscores.
      family.permissions.emplace(allow, wshell::Permission{allow, {std::string(command)}, {}});
      family.permissions.emplace(deny, wshell::Permission{deny, {}, {std::string(command)}});
    }
    family.defaultSet = wshell::PermissionSet{"default", "", {data.defaultSet.begin(), data.defaultSet.end()}};
    catalogue.emplace(std::string(data.identifier), std::move(family));
  }
  return catalogue;
}

}  // namespace qerp::access
