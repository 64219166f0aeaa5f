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

#include "shell/core/result.h"

namespace wshell {

// Identifiers may not begin with this: it is reserved for the window shell's plug-in packages.
inline constexpr std::string_view kReservedPluginPrefix = "wshell-plugin-";
inline constexpr std::size_t kMaxIdentifierLength = 116;
// Built-in families are `core:<name>`; only identifiers with this prefix may nest separators.
inline constexpr std::string_view kCorePrefix = "core:";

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
  bool operator==(const IdentifierError&) const = default;
};

// Checks `text` against the permission-identifier form. Gives the position of
// the separator (0: none; the last `:` for `core:` identifiers, the only one
// otherwise) or the first fault found. constexpr, so that constant grants can
// be checked when the program is compiled as well as when it starts.
constexpr std::variant<std::uint8_t, IdentifierError> checkPermissionIdentifier(std::string_view text) noexcept {
  using Fault = IdentifierFault;
  if (text.empty()) return IdentifierError{Fault::Empty};
  if (text.size() > kMaxIdentifierLength) return IdentifierError{Fault::TooLong, text.size()};
  if (text.starts_with(kReservedPluginPrefix)) return IdentifierError{Fault::ReservedPrefix};

  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  const bool nested = text.starts_with(kCorePrefix);
  if (!alnum(text.front())) return IdentifierError{Fault::InvalidCharacter};

  std::size_t separator = 0;
  std::size_t separators = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (alnum(c)) continue;
    if (c == '-') {
      if (text[i - 1] == ':') return IdentifierError{Fault::InvalidCharacter};
      continue;
    }
    if (c != ':') return IdentifierError{Fault::InvalidCharacter};
    if (text[i - 1] == '-') return IdentifierError{Fault::InvalidCharacter};
    if (++separators > 1 && !nested) return IdentifierError{Fault::MultipleSeparators};
    separator = i;
  }
  if (text.back() == '-') return IdentifierError{Fault::TrailingDash};
  if (text.back() == ':') return IdentifierError{Fault::TrailingSeparator};
  return static_cast<std::uint8_t>(separator);
}

// A validated permission identifier: `name` or `prefix:name` (`core:` ones may
// nest: `core:window:default`, whose prefix runs to the last `:`).
class PermissionIdentifier {
 public:
  static std::variant<PermissionIdentifier, IdentifierError> parse(std::string_view text);

  const std::string& text() const { return m_text; }
  std::uint8_t separator() const { return m_separator; }  // position of the separator, 0 when none
  std::string_view prefix() const;                         // empty when none
  std::string_view name() const;

  bool operator==(const PermissionIdentifier&) const = default;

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
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permissionSets;
};

// Family identifier (`core`, `core:window`, `shell`, ...) to family.
using PermissionCatalogue = std::map<std::string, PermissionFamily, std::less<>>;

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
