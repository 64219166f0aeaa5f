// The `app` command family: what the application is (name, version,
// identifier, how this copy was packaged, the window shell's own version)
// and the pages' registrations for application events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/records.h"
#include "shell/core/families/event_registry.h"

namespace wshell {

// The window shell's own version.
inline constexpr std::string_view kWshellVersion = "0.1.0";

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  // How this copy was installed ("deb"); unset when run from a build tree.
  std::optional<std::string> bundleType;
};

// The values of `context` that the family reports.
AppInfo appInfoOf(const ApplicationContext& context, std::optional<std::string> bundleType);

// The version as text: major.minor.patch, then -pre-release and +build when present.
std::string versionText(const SemanticVersion& version);

class AppFamily final : public BuiltinCommandFamily<BuiltinFamily::App> {
 public:
  // `registry` must outlive the family.
  AppFamily(AppInfo info, EventRegistry& registry) : m_info(std::move(info)), m_registry(registry) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  AppInfo m_info;
  EventRegistry& m_registry;
};

}  // namespace wshell
