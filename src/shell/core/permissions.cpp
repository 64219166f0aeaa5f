// Permission identifiers: the checked form and the faults' texts.
#include "shell/core/permissions.h"

namespace wshell {

std::string IdentifierError::message() const {
  switch (fault) {
    case IdentifierFault::Empty:
      return "permission identifier is empty";
    case IdentifierFault::TooLong:
      // `length` is filled in for this fault alone; the others leave it 0.
      return "permission identifier is " + std::to_string(length) + " bytes long, more than the " +
             std::to_string(kMaxIdentifierLength) + " allowed";
    case IdentifierFault::InvalidCharacter:
      return "permission identifier has a character that is not allowed where it stands (ASCII letters, digits, "
             "`-` and `:` only; it begins with a letter or digit; no `-` beside a `:`)";
    case IdentifierFault::MultipleSeparators:
      return "permission identifier has more than one `:` but does not begin with `core:`";
    case IdentifierFault::TrailingDash:
      return "permission identifier ends with `-`";
    case IdentifierFault::TrailingSeparator:
      return "permission identifier ends with `:`: no name follows the prefix";
    case IdentifierFault::ReservedPrefix:
      return "permission identifier begins with `" + std::string(kReservedPluginPrefix) +
             "`, which is reserved for plug-in packages";
  }
  // Reached only when `fault` holds a value outside the enumerators, since each case above
  // returns.
  return "permission identifier is invalid";
}

// The text is checked before anything is stored, so a returned identifier holds 1 to 116 bytes and
// the separator position that belongs to them.
std::variant<PermissionIdentifier, IdentifierError> PermissionIdentifier::parse(std::string_view text) {
  const auto checked = checkPermissionIdentifier(text);
  if (const auto* error = std::get_if<IdentifierError>(&checked)) return *error;
  PermissionIdentifier id;
  id.m_text = std::string(text);
  id.m_separator = std::get<std::uint8_t>(checked);
  return id;
}

// 0 can stand for "none" because checked text begins with a letter or digit, never `:`. In
// `core:window:default` the separator is 11, giving `core:window`. The view points into `m_text`,
// so it must not outlive this identifier.
std::string_view PermissionIdentifier::prefix() const {
  return m_separator == 0 ? std::string_view{} : std::string_view(m_text).substr(0, m_separator);
}

// The added 1 skips the `:` itself: `core:window:default` is cut at 12, leaving `default`.
std::string_view PermissionIdentifier::name() const {
  return m_separator == 0 ? std::string_view(m_text) : std::string_view(m_text).substr(m_separator + 1u);
}

}  // namespace wshell
