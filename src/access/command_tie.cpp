// The one tie between the commands the families answer and the commands the
// catalogue grants, held by the compiler: a command that a family's table
// answers (shell/core/families/builtin_commands.h, and the link-opening
// plug-in's kLinkOpeningCommands) but that the grant does not allow, or one
// that the grant allows but no family answers, fails the build, naming the
// command. The families' names are held likewise: a built-in family whose
// name is no `core:` family of the catalogue, or a `core:` family that no
// built-in family bears, fails the build, naming it (and builtin_commands.h
// holds each family's own name and place to its entry there). So a new
// command is written into its family's table and list, into catalogue.h
// (the family's commands and its default set) and into docs/bridge.md (held
// by a unit test), and nothing can be left out.
#include <algorithm>
#include <array>
#include <cstddef>

#include "access/grant_expansion.h"
#include "link_opening/link_opening_plugin.h"
#include "shell/core/families/builtin_commands.h"

namespace qerp::access {
namespace {

constexpr std::size_t answeredCount() {
  std::size_t count = std::size(kLinkOpeningCommands);
  for (const wshell::FamilyCommands& family : wshell::kBuiltinCommands) count += family.commands.size();
  return count;
}

// Every command a family answers, as the grant names it.
constexpr std::array<CommandName, answeredCount()> answeredNames() {
  std::array<CommandName, answeredCount()> names{};
  std::size_t size = 0;
  const auto add = [&](std::string_view family, std::string_view command) {
    names[size].append("plugin:");
    names[size].append(family);
    names[size].append("|");
    names[size].append(command);
    ++size;
  };
  for (const wshell::FamilyCommands& family : wshell::kBuiltinCommands) {
    for (std::string_view command : family.commands) add(family.family, command);
  }
  for (std::string_view command : kLinkOpeningCommands) add(kLinkOpeningPluginName, command);
  return names;
}

inline constexpr auto kAnswered = answeredNames();

constexpr CommandName nameOf(std::string_view text) {
  CommandName name;
  name.append(text);
  return name;
}

// The first of `names` that `among` lacks; an empty name when there is none.
template <std::size_t N, std::size_t M>
constexpr CommandName firstMissing(const std::array<CommandName, N>& names, const std::array<CommandName, M>& among) {
  for (const CommandName& name : names) {
    const bool found = std::any_of(among.begin(), among.end(),
                                   [&](const CommandName& other) { return other.view() == name.view(); });
    if (!found) return name;
  }
  return {};
}

// The built-in families' names, and the catalogue's `core:` families' names.
constexpr auto builtinFamilyNames() {
  std::array<CommandName, std::size(wshell::kBuiltinCommands)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = nameOf(wshell::kBuiltinCommands[i].family);
  return names;
}

constexpr std::size_t catalogueFamilyCount() {
  return static_cast<std::size_t>(std::count_if(kFamilies.begin(), kFamilies.end(), [](const FamilyData& data) {
    return data.identifier.starts_with(wshell::kCorePrefix);
  }));
}

constexpr auto catalogueFamilyNames() {
  std::array<CommandName, catalogueFamilyCount()> names{};
  std::size_t size = 0;
  for (const FamilyData& data : kFamilies) {
    if (data.identifier.starts_with(wshell::kCorePrefix)) names[size++] = nameOf(familyName(data.identifier));
  }
  return names;
}

inline constexpr auto kBuiltinFamilies = builtinFamilyNames();
inline constexpr auto kCatalogueFamilies = catalogueFamilyNames();

// Instantiated with the first command and the first family out of place on
// each side, so that the compiler's message shows it.
template <CommandName answeredButNotGranted, CommandName grantedButNotAnswered, CommandName builtButNotCatalogued,
          CommandName cataloguedButNotBuilt>
constexpr bool tied() {
  static_assert(answeredButNotGranted.size == 0,
                "a family answers a command that the catalogue does not grant: add it to the family's commands "
                "and to its default set in access/catalogue.h");
  static_assert(grantedButNotAnswered.size == 0,
                "the catalogue grants a command that no family answers: add it to the family's table and to "
                "its list in shell/core/families/builtin_commands.h, or take it out of the default set");
  static_assert(builtButNotCatalogued.size == 0,
                "a built-in family (shell/core/families/builtin_commands.h) bears a name that is no `core:` family "
                "of access/catalogue.h");
  static_assert(cataloguedButNotBuilt.size == 0,
                "access/catalogue.h has a `core:` family that no built-in family bears the name of: add it to "
                "kBuiltinCommands and BuiltinFamily");
  return true;
}

static_assert(tied<firstMissing(kAnswered, kAllowedCommands), firstMissing(kAllowedCommands, kAnswered),
                   firstMissing(kBuiltinFamilies, kCatalogueFamilies),
                   firstMissing(kCatalogueFamilies, kBuiltinFamilies)>());

}  // namespace
}  // namespace qerp::access
