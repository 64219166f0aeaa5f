// The capability record, its permission identifiers checked as it is built.
#include "access/capability.h"

#include <string>

#include "shell/core/fatal.h"

namespace qerp::access {

// Copies the constant record into owning strings and lists. The first identifier that does not
// parse ends the build, so no partly filled capability is returned.
wshell::Capability buildMainCapability() {
  const CapabilityData& data = kMainCapability;
  wshell::Capability capability;
  capability.identifier = std::string(data.identifier);
  capability.description = std::string(data.description);
  capability.local = data.local;
  // The field is filled only when there is at least one URL; `main-capability` lists none, so it
  // stays as constructed.
  if (!data.remoteUrls.empty()) capability.remoteUrls.emplace(data.remoteUrls.begin(), data.remoteUrls.end());
  capability.windows.assign(data.windows.begin(), data.windows.end());
  capability.webviews.assign(data.webviews.begin(), data.webviews.end());
  for (std::string_view text : data.permissions) {
    auto parsed = wshell::PermissionIdentifier::parse(text);
    if (const auto* error = std::get_if<wshell::IdentifierError>(&parsed)) {
      throw wshell::FatalError("capability `" + capability.identifier + "`: invalid permission `" +
                               std::string(text) + "`: " + error->message());
    }
    // Appending keeps the order of the data: `core:default`, then `shell:default`.
    capability.permissions.push_back(std::get<wshell::PermissionIdentifier>(std::move(parsed)));
  }
  return capability;
}

}  // namespace qerp::access
