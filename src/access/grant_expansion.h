// The expansion of the grant through the catalogue, done by the compiler: the
// names of the commands that `main-capability` allows, in byte order. The
// command access table is built from this list at start-up; nothing expands
// permissions at run time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "access/capability.h"
#include "access/catalogue.h"

namespace qerp::access {

// A command name (`plugin:<family>|<command>`) held in a fixed buffer, so that
// the compiler can build it.
struct CommandName {
  std::array<char, 64> bytes{};
  std::size_t size = 0;

  constexpr std::string_view view() const { return {bytes.data(), size}; }
  constexpr void append(std::string_view text) {
    if (size + text.size() > bytes.size()) throw "command name too long";
    for (char c : text) bytes[size++] = c;
  }
};

namespace expansion {

constexpr const FamilyData& findFamily(std::string_view identifier) {
  for (const auto& family : kFamilies) {
    if (family.identifier == identifier) return family;
  }
  throw "a permission names a family that is not in the catalogue";
}

// Splits a checked identifier at its separator: {family, name}; a bare one
// belongs to `ownFamily`.
constexpr std::pair<std::string_view, std::string_view> split(std::string_view identifier,
                                                               std::string_view ownFamily) {
  const auto checked = wshell::checkPermissionIdentifier(identifier);
  if (!std::holds_alternative<std::uint8_t>(checked)) throw "a permission identifier breaks the form";
  const std::size_t separator = std::get<std::uint8_t>(checked);
  if (separator == 0) return {ownFamily, identifier};
  return {identifier.substr(0, separator), identifier.substr(separator + 1)};
}

// Calls onCommand(family, command, allowed) for every command that the
// permission or set `name` of `family` allows (allowed) or denies.
template <class OnCommand>
constexpr void expand(const FamilyData& family, std::string_view name, OnCommand& onCommand, int depth = 0) {
  if (depth > 8) throw "permission sets nest too deeply";
  if (name == "default") {
    for (std::string_view member : family.defaultSet) {
      const auto [familyId, memberName] = split(member, family.identifier);
      expand(findFamily(familyId), memberName, onCommand, depth + 1);
    }
    return;
  }
  for (std::string_view command : family.commands) {
    if (namesCommand(name, "allow-", command)) return onCommand(family, command, true);
    if (namesCommand(name, "deny-", command)) return onCommand(family, command, false);
  }
  throw "a permission set names a permission that its family does not have";
}

// Runs the expansion of the capability's permissions, in order.
template <class OnCommand>
constexpr void expandCapability(const CapabilityData& capability, OnCommand& onCommand) {
  for (std::string_view identifier : capability.permissions) {
    const auto [familyId, name] = split(identifier, {});
    if (familyId.empty()) throw "a capability names a permission without its family";
    expand(findFamily(familyId), name, onCommand);
  }
}

constexpr CommandName commandName(const FamilyData& family, std::string_view command) {
  CommandName name;
  name.append("plugin:");
  name.append(familyName(family.identifier));
  name.append("|");
  name.append(command);
  return name;
}

struct Count {
  std::size_t allowed = 0;
  std::size_t refused = 0;
  constexpr void operator()(const FamilyData&, std::string_view, bool allow) { ++(allow ? allowed : refused); }
};

constexpr Count count(const CapabilityData& capability) {
  Count counter;
  expandCapability(capability, counter);
  return counter;
}

template <std::size_t N>
constexpr std::array<CommandName, N> allowedNames(const CapabilityData& capability) {
  struct Collect {
    std::array<CommandName, N> names{};
    std::size_t size = 0;
    constexpr void operator()(const FamilyData& family, std::string_view command, bool allow) {
      if (allow) names[size++] = commandName(family, command);
    }
  } collect;
  expandCapability(capability, collect);
  std::sort(collect.names.begin(), collect.names.end(),
            [](const CommandName& a, const CommandName& b) { return a.view() < b.view(); });
  for (std::size_t i = 1; i < N; ++i) {
    if (collect.names[i - 1].view() == collect.names[i].view()) throw "a command is granted twice";
  }
  return collect.names;
}

}  // namespace expansion

inline constexpr expansion::Count kMainGrantCount = expansion::count(kMainCapability);
static_assert(kMainGrantCount.refused == 0, "the grant denies nothing: the table has no refused entries");

// The commands that the main window's own pages may call, in byte order.
inline constexpr std::array<CommandName, kMainGrantCount.allowed> kAllowedCommands =
    expansion::allowedNames<kMainGrantCount.allowed>(kMainCapability);
static_assert(kAllowedCommands.size() == 89);

}  // namespace qerp::access
