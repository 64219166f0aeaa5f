// Permissions, permission sets, families, the catalogue and capabilities: the
// data that says which commands pages may call. Plain data; the program's own
// values live in src/access and src/config.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace wshell {

// Identifiers may not begin with this: it is reserved for the window shell's plug-in packages.
inline constexpr std::string_view kReservedPluginPrefix = "wshell-plugin-";
inline constexpr std::size_t kMaxIdentifierLength = 116;

enum class IdentifierFault {
  Empty,
  TooLong,              // carries the length
  InvalidCharacter,     // not allowed here (also a `-` beside a `:`)
  MultipleSeparators,
  TrailingDash,
  TrailingSeparator,    // nothing follows the prefix
  ReservedPrefix,
};

struct IdentifierError {
  IdentifierFault fault;
  std::size_t length = 0;  // for TooLong
  std::string message() const;
};

// A validated permission identifier: `name` or `prefix:name` (`core:` ones may
// nest: `core:window:default`, whose prefix runs to the last `:`).
class PermissionIdentifier {
 public:
  static std::variant<PermissionIdentifier, IdentifierError> parse(std::string_view text);

  const std::string& text() const { return m_text; }
  std::uint8_t separator() const { return m_separator; }  // position of the separator, 0 when none
  std::string_view prefix() const;                         // empty when none
  std::string_view name() const;

 private:
  std::string m_text;
  std::uint8_t m_separator = 0;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allowCommands;
  std::vector<std::string> denyCommands;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // bare: this family; prefixed: the family it names
};

struct PermissionFamily {
  std::optional<PermissionSet> defaultSet;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permissionSets;
};

// Family identifier (`core`, `core:window`, `shell`, ...) to family.
using PermissionCatalogue = std::map<std::string, PermissionFamily>;

struct Capability {
  std::string identifier;
  std::string description;
  bool local = false;
  std::optional<std::vector<std::string>> remoteUrls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<PermissionIdentifier> permissions;
};

}  // namespace wshell
