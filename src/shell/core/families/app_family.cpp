// The app commands: what the application is, and its event listeners.
#include "shell/core/families/app_family.h"

#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"

namespace wshell {

// A version 1.2.3 with pre-release `beta.1` and build `7` gives `1.2.3-beta.1+7`; an empty part
// drops its separator too.
std::string versionText(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (!version.preRelease.empty()) text += "-" + version.preRelease;
  if (!version.buildMetadata.empty()) text += "+" + version.buildMetadata;
  return text;
}

// Name and version come from the package record and the identifier from the configuration; the
// configuration's own optional displayName and version are not consulted.
AppInfo appInfoOf(const ApplicationContext& context, std::optional<std::string> bundleType) {
  return AppInfo{context.package.name, versionText(context.package.version), context.config.identifier,
                 std::move(bundleType)};
}

namespace {

// What every app command is handed.
struct AppCall {
  // These references point at the family's members and at arguments and locals of invoke(), so an
  // AppCall must not outlive that one call.
  const AppInfo& info;
  EventRegistry& registry;
  const Caller& caller;
  const CommandArgs& args;
};

constexpr CommandEntry<AppCall> kAppCommands[] = {
    {"version", [](AppCall& call) -> Reply { return Json(call.info.version); }},
    {"name", [](AppCall& call) -> Reply { return Json(call.info.name); }},
    {"wshell_version", [](AppCall&) -> Reply { return Json(kWshellVersion); }},
    {"identifier", [](AppCall& call) -> Reply { return Json(call.info.identifier); }},
    {"bundle_type",
     [](AppCall& call) -> Reply { return call.info.bundleType ? Json(*call.info.bundleType) : Json(nullptr); }},
    {"register_listener",
     [](AppCall& call) -> Reply {
       std::string name = TRY(eventNameArgument(call.args));
       const std::uint64_t handler = TRY(call.args.required<std::uint64_t>("handler"));
       // Stands before listenApp so that a call from a frame leaves no registration behind.
       TRY(checkListensFromTop("register_listener", call.caller));
       call.registry.listenApp(call.caller, std::move(name), handler);
       return Json(nullptr);
     }},
    {"remove_listener",
     [](AppCall& call) -> Reply {
       const std::string name = TRY(eventNameArgument(call.args));
       const std::uint64_t handler = TRY(call.args.required<std::uint64_t>("handler"));
       // The answer is null whether or not a registration matched, so a page may remove the same
       // one twice.
       call.registry.unlistenApp(call.caller, name, handler);
       return Json(nullptr);
     }},
};
static_assert(answersExactly(kAppCommands, AppFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

std::optional<Reply> AppFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  AppCall call{m_info, m_registry, caller, args};
  return runCommand(kAppCommands, command, call);
}

}  // namespace wshell
