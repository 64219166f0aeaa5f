// The program's catalogue, capability and the expansion of its grant.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "access/access_control.h"
#include "access/capability.h"
#include "access/catalogue.h"
#include "access/grant_expansion.h"

namespace qerp::access {
namespace {

// The allowed commands, family by family, as the main window's pages may call them.
const std::vector<std::string> kExpected89 = [] {
  // Written out by hand rather than taken from the catalogue, so that a change to the default sets
  // shows up as a difference. The rows hold 7, 4, 5, 22, 8, 1, 1, 11, 4 and 26 names, 89 together.
  const std::pair<std::string, std::vector<std::string>> families[] = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
               "wshell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "theme", "title"}},
  };
  std::vector<std::string> names;
  for (const auto& [family, commands] : families) {
    // Command names carry the family without the catalogue's "core:" prefix: family core:menu's
    // command new is "plugin:menu|new".
    for (const auto& command : commands) names.push_back("plugin:" + family + "|" + command);
  }
  // The tests compare this list element by element with the expanded grant and the access table,
  // so it must be in order of the whole name.
  std::sort(names.begin(), names.end());
  return names;
}();

TEST(Catalogue, HasTheFamiliesWithTheirCounts) {
  // Each command has an allow and a deny permission, so the second number is twice the first.
  // "core" has no commands of its own; its 9 default members are the default sets of the nine core
  // families.
  const struct {
    std::string family;
    std::size_t commands, permissions, inDefaultSet;
  } expected[] = {
      {"core", 0, 0, 9},          {"core:app", 14, 28, 7},       {"core:event", 4, 8, 4},
      {"core:image", 5, 10, 5},   {"core:menu", 22, 44, 22},     {"core:path", 8, 16, 8},
      {"core:resources", 1, 2, 1}, {"core:tray", 11, 22, 11},    {"core:webview", 18, 36, 4},
      {"core:window", 76, 152, 26}, {"shell", 5, 10, 1},
  };
  const auto catalogue = buildPermissionCatalogue();
  // The loop below steps through the catalogue beside this table without testing for its end, so
  // the sizes must agree first.
  ASSERT_EQ(catalogue.size(), std::size(expected));

  std::size_t allCommands = 0, allPermissions = 0;
  auto family = catalogue.begin();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.family);
    EXPECT_EQ(family->first, e.family);  // identifier order
    // Collected by side, to show after the loop that the commands which can be allowed are exactly
    // those which can be denied.
    std::set<std::string> allowed, denied;
    for (const auto& [name, permission] : family->second.permissions) {
      EXPECT_EQ(name, permission.identifier);
      // Exactly one command per permission, on one side.
      ASSERT_EQ(permission.allowCommands.size() + permission.denyCommands.size(), 1u) << name;
      for (const auto& c : permission.allowCommands) allowed.insert(c);
      for (const auto& c : permission.denyCommands) denied.insert(c);
      // The assertion above makes one of the two lists hold a single command, so front() is valid
      // on the side chosen here.
      const std::string& command =
          permission.allowCommands.empty() ? permission.denyCommands.front() : permission.allowCommands.front();
      // A permission's name is its side and its command with dashes for underscores: bundle_type
      // gives allow-bundle-type and deny-bundle-type.
      std::string dashed = command;
      std::replace(dashed.begin(), dashed.end(), '_', '-');
      EXPECT_EQ(name, (permission.allowCommands.empty() ? "deny-" : "allow-") + dashed);
    }
    EXPECT_EQ(allowed, denied);
    EXPECT_EQ(allowed.size(), e.commands);
    EXPECT_EQ(family->second.permissions.size(), e.permissions);
    // Must be an ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(family->second.defaultSet.has_value());
    EXPECT_EQ(family->second.defaultSet->identifier, "default");
    EXPECT_EQ(family->second.defaultSet->description, "");
    EXPECT_EQ(family->second.defaultSet->permissions.size(), e.inDefaultSet);
    EXPECT_TRUE(family->second.permissionSets.empty());
    allCommands += e.commands;
    allPermissions += e.permissions;
    ++family;
  }
  // These totals add up the expected rows, each already held against its family in the loop; they
  // tie the table to the catalogue's overall size.
  EXPECT_EQ(allCommands, 164u);
  EXPECT_EQ(allPermissions, 328u);
}

TEST(Catalogue, DefaultSetsKeepTheirOrder) {
  const auto catalogue = buildPermissionCatalogue();
  // Compared as vectors, so order counts, and it is not alphabetical. The members here are full
  // identifiers of other families' sets, while a family's own set names its permissions without a
  // prefix.
  EXPECT_EQ(catalogue.at("core").defaultSet->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(catalogue.at("core:app").defaultSet->permissions,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-wshell-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
  EXPECT_EQ(catalogue.at("shell").defaultSet->permissions, (std::vector<std::string>{"allow-open"}));
  // Every member of a built-in family's default set is one of its own allow-permissions.
  for (const auto& [identifier, family] : catalogue) {
    // "core" is left out because its members are other families' sets, such as core:path:default,
    // and not permissions it holds itself.
    if (identifier == "core") continue;
    for (const auto& member : family.defaultSet->permissions) {
      EXPECT_TRUE(member.starts_with("allow-") && family.permissions.contains(member)) << identifier << " " << member;
    }
  }
}

// These two entries are the whole source of the 89 commands: core:default leads through nine
// family sets to 88 of them, and shell:default adds the one for open.
TEST(Capability, GrantsTheMainWindowTheTwoDefaultSets) {
  const auto capability = buildMainCapability();
  EXPECT_EQ(capability.identifier, "main-capability");
  EXPECT_EQ(capability.description, "Main application capabilities");
  EXPECT_TRUE(capability.local);
  // With local set and no remote addresses, the grant covers the application's own pages only; the
  // access table test expects the matching LocalContext on each grant.
  EXPECT_FALSE(capability.remoteUrls.has_value());
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capability.webviews.empty());
  ASSERT_EQ(capability.permissions.size(), 2u);
  EXPECT_EQ(capability.permissions[0].text(), "core:default");
  // The prefix is the key under which the catalogue holds the family whose default set is meant.
  EXPECT_EQ(capability.permissions[0].prefix(), "core");
  EXPECT_EQ(capability.permissions[1].text(), "shell:default");
  EXPECT_EQ(capability.permissions[1].prefix(), "shell");
}

TEST(GrantExpansion, YieldsExactlyThe89CommandsEachOnce) {
  std::vector<std::string> names;
  for (const auto& name : kAllowedCommands) names.emplace_back(name.view());
  EXPECT_EQ(names, kExpected89);  // both sorted: equal means the same names, each once
  // Equality alone would also pass if both lists had lost or repeated the same name; this fixes
  // the number of distinct names.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 89u);
}

// Follows the grant one step further than the expansion test, into the table with its windows and
// contexts. Each command must have one grant only: a second would mean that two permissions led to
// the same command.
TEST(CommandAccessTable, HoldsOneLocalGrantForMainPerAllowedCommand) {
  const auto table = buildCommandAccessTable();
  std::vector<std::string> names;
  for (const auto& [name, grants] : table.allowed) {
    // Taken in the table's own order and not sorted here, so the comparison with kExpected89 below
    // also relies on the table being ordered by name.
    names.push_back(name);
    ASSERT_EQ(grants.size(), 1u) << name;
    const auto& grant = grants.front();
    // No command is limited by a scope, which agrees with the two empty scope stores checked
    // below.
    EXPECT_FALSE(grant.scopeId.has_value());
    ASSERT_EQ(grant.windows.size(), 1u);
    EXPECT_EQ(grant.windows.front().text(), "main");
    EXPECT_TRUE(grant.webviews.empty());
    EXPECT_TRUE(std::holds_alternative<wshell::LocalContext>(grant.context));
  }
  EXPECT_EQ(names, kExpected89);
  // Nothing is refused because the default sets hold allow-permissions only; the deny side of the
  // catalogue is never granted.
  EXPECT_TRUE(table.refused.empty());
  EXPECT_TRUE(table.scopeStore.empty());
  EXPECT_TRUE(table.globalScopes.empty());
  EXPECT_FALSE(table.checksAppCommands);
}

// The key is the full name with its family, so three commands called new stay three entries and
// granting one says nothing about the others.
TEST(CommandAccessTable, SameShortNameInDifferentFamiliesGivesDifferentEntries) {
  const auto table = buildCommandAccessTable();
  for (const char* name : {"plugin:image|new", "plugin:menu|new", "plugin:tray|new"}) {
    EXPECT_TRUE(table.allowed.contains(name)) << name;
  }
  // Some share a short name with an allowed command: resources|close and tray|set_title are
  // granted, window|close and window|set_title are not. A lookup by short name alone would let
  // these through.
  for (const char* name : {"plugin:window|close", "plugin:window|set_title", "plugin:webview|print",
                           "plugin:shell|execute", "plugin:app|app_hide"}) {
    EXPECT_FALSE(table.allowed.contains(name)) << name;
  }
}

}  // namespace
}  // namespace qerp::access
