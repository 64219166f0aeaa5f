// Permission identifiers: the form check (also run by the compiler on the
// constant grant), the parsed identifier's parts, the faults' texts, and a
// lookup of what parses in the program's own catalogue.
#include <cstdint>
#include <string>
#include <variant>

#include "access/catalogue.h"
#include "fuzz_support.h"

// Takes the whole input as one identifier, not as lines, and holds the parsed parts against that
// text. A refused text ends once its fault's message is checked; an accepted one goes on to the
// catalogue.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for later ones.
  static const wshell::PermissionCatalogue catalogue = qerp::access::buildPermissionCatalogue();
  using fuzz::check;
  const std::string_view text = fuzz::text(data, size);

  const auto parsed = wshell::PermissionIdentifier::parse(text);
  // Compares only which alternative each returned, not the fault's details.
  check(parsed.index() == wshell::checkPermissionIdentifier(text).index(), "parse and check agree");
  if (const auto* error = std::get_if<wshell::IdentifierError>(&parsed)) {
    const std::string message = error->message();
    check(message.starts_with("permission identifier "), "a fault's text names what it is about");
    check(fuzz::writesCleanly(wshell::Json(message)), "a fault's text is valid UTF-8");
    return 0;
  }
  const auto& id = std::get<wshell::PermissionIdentifier>(parsed);
  check(id.text() == text, "an identifier keeps its text");
  check(!id.name().empty() && id.name().find(':') == std::string_view::npos, "the name is one non-empty part");
  // Zero means no separator, so an accepted text cannot start with a colon: its colon-free name
  // would have to equal the whole text.
  if (id.separator() == 0) {
    check(id.prefix().empty() && id.name() == text, "without a separator the name is the whole text");
  } else {
    // For `fs:read` that is 2 + 1 + 4 = 7, with the colon at index 2.
    check(id.prefix().size() + 1 + id.name().size() == text.size() && text[id.separator()] == ':',
          "prefix, separator and name make up the text");
  }

  // Without a separator this looks up the empty prefix.
  const auto family = catalogue.find(id.prefix());
  if (family != catalogue.end()) {
    const bool known = family->second.permissions.contains(id.name()) ||
                       family->second.permissionSets.contains(id.name()) ||
                       (id.name() == "default" && family->second.defaultSet.has_value());
    if (known) check(text.size() <= wshell::kMaxIdentifierLength, "a catalogued identifier has the allowed length");
  }
  return 0;
}
