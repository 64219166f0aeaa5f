#include "shell/core/families/app_family.h"

#include "shell/core/args.h"

namespace wshell {

std::string versionText(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (!version.preRelease.empty()) text += "-" + version.preRelease;
  if (!version.buildMetadata.empty()) text += "+" + version.buildMetadata;
  return text;
}

AppInfo appInfoOf(const ApplicationContext& context, std::optional<std::string> bundleType) {
  return AppInfo{context.package.name, versionText(context.package.version), context.config.identifier,
                 std::move(bundleType)};
}

std::optional<Reply> AppFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  if (command == "version") return Json(m_info.version);
  if (command == "name") return Json(m_info.name);
  if (command == "wshell_version") return Json(kWshellVersion);
  if (command == "identifier") return Json(m_info.identifier);
  if (command == "bundle_type") return m_info.bundleType ? Json(*m_info.bundleType) : Json(nullptr);
  if (command != "register_listener" && command != "remove_listener") return std::nullopt;

  const CommandArgs args(command, json);
  Result<std::string> name = eventNameArgument(args);
  if (!name) return Reply(name.error());
  Result<std::uint64_t> handler = args.required<std::uint64_t>("handler");
  if (!handler) return Reply(handler.error());
  if (command == "register_listener") {
    if (auto top = checkListensFromTop(command, caller); !top) return Reply(top.error());
    m_registry.listenApp(caller, std::move(name).value(), *handler);
  } else {
    m_registry.unlistenApp(caller, *name, *handler);
  }
  return Json(nullptr);
}

}  // namespace wshell
