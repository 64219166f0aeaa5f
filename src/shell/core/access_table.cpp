#include "shell/core/access_table.h"

namespace wshell {

namespace {

bool covers(const CallContext& context, const CallOrigin& origin) {
  if (std::holds_alternative<LocalContext>(context)) return std::holds_alternative<LocalOrigin>(origin);
  // Remote grants are part of the model but no table of this program holds
  // one; without a URL-pattern language of its own, a remote context matches
  // only the exact URL it names.
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote != nullptr && remote->url == std::get<RemoteContext>(context).urlPattern;
}

bool anyMatches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<CommandGrant>> CommandAccessTable::find_grants(std::string_view command,
                                                                         std::string_view windowLabel,
                                                                         std::string_view webviewLabel,
                                                                         const CallOrigin& origin) const {
  if (const auto refusal = refused.find(command); refusal != refused.end()) {
    for (const auto& grant : refusal->second) {
      if (covers(grant.context, origin)) return std::nullopt;
    }
  }
  const auto entry = allowed.find(command);
  if (entry == allowed.end()) return std::nullopt;

  std::vector<CommandGrant> kept;
  for (const auto& grant : entry->second) {
    if (!covers(grant.context, origin)) continue;
    if (anyMatches(grant.webviews, webviewLabel) || anyMatches(grant.windows, windowLabel)) kept.push_back(grant);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace wshell
