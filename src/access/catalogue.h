// The permission catalogue as constant data: one family per command family of
// the bridge (the nine built-in `core:` families and the link-opening
// plug-in's `shell`), plus `core`, which only groups the built-in default
// sets. Every command has exactly two permissions, `allow-<command>` and
// `deny-<command>` (with `-` for `_`); the default sets list their members in
// their own order. The grant is expanded from this data at compile time
// (grant_expansion.h); at start-up it becomes the bridge's catalogue.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "shell/core/permissions.h"

namespace qerp::access {

// Holds views only, so the arrays behind the spans must live as long as the program; the
// namespace-scope constants below do. The same record feeds the compile-time expansion and the
// run-time catalogue, which keeps the two in step.
struct FamilyData {
  std::string_view identifier;                 // `core:window`, `shell`, ...
  // Spelled with `_`. Two commands that differ only in `_` against `-` would get the same
  // permission name, so a family must not hold both.
  std::span<const std::string_view> commands;  // short names, each giving an allow- and a deny-permission
  // A bare member such as `allow-version` belongs to this family; a member in another family
  // carries that family's identifier, as in `core:path:default`.
  std::span<const std::string_view> defaultSet;  // permission identifiers, in the set's order
};

namespace data {

// Each member leads to another family's default set, so the expansion goes one level deeper here:
// `core:default` at depth 0, `core:path:default` at depth 1, `allow-resolve` at depth 2. The limit
// is 8. The order of the members does not affect the final command list, which is sorted
// afterwards.
inline constexpr std::string_view kCoreDefault[] = {
    "core:path:default",
    "core:event:default",
    "core:window:default",
    "core:webview:default",
    "core:app:default",
    "core:image:default",
    "core:resources:default",
    "core:menu:default",
    "core:tray:default",
};

// core:app. `wshell_version` reports the version of the window shell.
inline constexpr std::string_view kAppCommands[] = {
    "version", "name", "wshell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
    // outside the default set
    "app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
    "set_app_theme", "set_dock_visibility",
};
// Listing a permission here is what grants its command. It must match an entry of kAppCommands, or
// the expansion throws and the build stops. A new member also changes the total of 89 asserted in
// grant_expansion.h. Here 7 of the 14 commands are granted.
inline constexpr std::string_view kAppDefault[] = {
    "allow-version",
    "allow-name",
    "allow-wshell-version",
    "allow-identifier",
    "allow-bundle-type",
    "allow-register-listener",
    "allow-remove-listener",
};

// `emit` is the beginning of `emit_to`, so matching needs the full length: `allow-emit` has 10
// characters, whereas `emit_to` calls for 13.
inline constexpr std::string_view kEventCommands[] = {"listen", "unlisten", "emit", "emit_to"};
inline constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

// `new` also occurs in the menu and tray families. The family part keeps the full names apart:
// `plugin:image|new`, `plugin:menu|new`, `plugin:tray|new`.
inline constexpr std::string_view kImageCommands[] = {"new", "from_bytes", "from_path", "rgba", "size"};
inline constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                                     "allow-size"};

// Granted names must fit the 64 bytes of CommandName: `plugin:menu|set_as_windows_menu_for_nsapp`
// takes 41.
inline constexpr std::string_view kMenuCommands[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon",
};
// `allow-create-default` is an ordinary permission; only a name that is exactly `default` is
// expanded as a set. All 22 menu commands are granted.
inline constexpr std::string_view kMenuDefault[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

// The order of the commands does not decide a match: `allow-resolve` is tried against
// `resolve_directory` first, fails on length (13 against 23) and goes on to `resolve`.
inline constexpr std::string_view kPathCommands[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};
inline constexpr std::string_view kPathDefault[] = {
    "allow-resolve-directory",
    "allow-resolve",
    "allow-normalize",
    "allow-join",
    "allow-dirname",
    "allow-extname",
    "allow-basename",
    "allow-is-absolute",
};

// `close` is granted for this family only. The window family has a `close` too, but outside its
// default set, so `plugin:resources|close` is in the access table and `plugin:window|close` is
// not.
inline constexpr std::string_view kResourcesCommands[] = {"close"};
inline constexpr std::string_view kResourcesDefault[] = {"allow-close"};

inline constexpr std::string_view kTrayCommands[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
};
// Repeating a member here would expand the same command twice, which the duplicate check in
// allowedNames turns into a build error.
inline constexpr std::string_view kTrayDefault[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-show-menu-on-left-click",
};

// The names outside the default set still get their allow- and deny-permissions in the catalogue,
// but no entry in the access table, because the capability asks for default sets alone. Of 18
// commands, 4 are granted.
inline constexpr std::string_view kWebviewCommands[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
    // outside the default set
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
    "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show",
};
inline constexpr std::string_view kWebviewDefault[] = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools",
};

// Moving a name across the marker below changes nothing by itself; the grant follows
// kWindowDefault. The list holds 76 commands, 26 of them granted.
inline constexpr std::string_view kWindowCommands[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top",
    "internal_toggle_maximize",
    // outside the default set
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
    "toggle_maximize", "unmaximize", "unminimize",
};
// With these 26 the grant adds up to the asserted 89: app 7, event 4, image 5, menu 22, path 8,
// resources 1, tray 11, webview 4, window 26, shell 1.
inline constexpr std::string_view kWindowDefault[] = {
    "allow-get-all-windows",
    "allow-scale-factor",
    "allow-inner-position",
    "allow-outer-position",
    "allow-inner-size",
    "allow-outer-size",
    "allow-is-fullscreen",
    "allow-is-minimized",
    "allow-is-maximized",
    "allow-is-focused",
    "allow-is-decorated",
    "allow-is-resizable",
    "allow-is-maximizable",
    "allow-is-minimizable",
    "allow-is-closable",
    "allow-is-visible",
    "allow-is-enabled",
    "allow-title",
    "allow-current-monitor",
    "allow-primary-monitor",
    "allow-monitor-from-point",
    "allow-available-monitors",
    "allow-cursor-position",
    "allow-theme",
    "allow-is-always-on-top",
    "allow-internal-toggle-maximize",
};

// The link-opening plug-in.
inline constexpr std::string_view kShellCommands[] = {"open", "execute", "kill", "spawn", "stdin_write"};
// Grants `plugin:shell|open` alone. `execute`, `kill`, `spawn` and `stdin_write` stay in the
// catalogue without an access-table entry.
inline constexpr std::string_view kShellDefault[] = {"allow-open"};

}  // namespace data

// In identifier order, as the catalogue keeps them.
inline constexpr std::array<FamilyData, 11> kFamilies = {{
    {"core", {}, data::kCoreDefault},
    {"core:app", data::kAppCommands, data::kAppDefault},
    {"core:event", data::kEventCommands, data::kEventDefault},
    {"core:image", data::kImageCommands, data::kImageDefault},
    {"core:menu", data::kMenuCommands, data::kMenuDefault},
    {"core:path", data::kPathCommands, data::kPathDefault},
    {"core:resources", data::kResourcesCommands, data::kResourcesDefault},
    {"core:tray", data::kTrayCommands, data::kTrayDefault},
    {"core:webview", data::kWebviewCommands, data::kWebviewDefault},
    {"core:window", data::kWindowCommands, data::kWindowDefault},
    {"shell", data::kShellCommands, data::kShellDefault},
}};

// The family name in command names: the identifier without a leading `core:`.
constexpr std::string_view familyName(std::string_view identifier) {
  // `core:window` gives `window`, so its commands read `plugin:window|title`; `shell` and the bare
  // `core` pass through unchanged. A plug-in family named like a built-in one without `core:`
  // would share its command names.
  return identifier.starts_with(wshell::kCorePrefix) ? identifier.substr(wshell::kCorePrefix.size()) : identifier;
}

// The permission of `command` with the given prefix (`allow-` or `deny-`):
// whether `permission` names it, compared without building the text.
constexpr bool namesCommand(std::string_view permission, std::string_view prefix, std::string_view command) {
  // The exact length rules out partial matches and also keeps the index below within `permission`.
  if (!permission.starts_with(prefix) || permission.size() != prefix.size() + command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // Only the command's side is translated, so a permission written `allow-emit_to` does not
    // match `emit_to`.
    const char expected = command[i] == '_' ? '-' : command[i];
    if (permission[prefix.size() + i] != expected) return false;
  }
  return true;
}

// The catalogue for the bridge: 11 families, 164 commands, 328 permissions.
wshell::PermissionCatalogue buildPermissionCatalogue();

}  // namespace qerp::access
