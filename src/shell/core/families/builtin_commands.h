// The commands that the built-in families answer, by family: the one list a
// reviewer holds against docs/bridge.md. Each family's table is held to its
// list by the compiler (answersExactly, beside the table), and so are its
// name and its place among the families (BuiltinCommandFamily,
// inRegistrationOrder); the program's catalogue is held to all of them
// (src/access/command_tie.cpp), and a unit test holds the bridge's
// documentation to them.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

namespace wshell {

namespace commands {

inline constexpr std::string_view kWindow[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top",
    "internal_toggle_maximize",
};

inline constexpr std::string_view kWebview[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
};

inline constexpr std::string_view kApp[] = {
    "version", "name", "wshell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
};

inline constexpr std::string_view kEvent[] = {"listen", "unlisten", "emit", "emit_to"};

inline constexpr std::string_view kPath[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

inline constexpr std::string_view kImage[] = {"new", "from_bytes", "from_path", "rgba", "size"};

inline constexpr std::string_view kResources[] = {"close"};

inline constexpr std::string_view kMenu[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon",
};

inline constexpr std::string_view kTray[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
};

}  // namespace commands

// A family's name in command names (`plugin:<family>|<command>`) and the
// commands it answers.
struct FamilyCommands {
  std::string_view family;
  std::span<const std::string_view> commands;
};

// The built-in families, in the order BuiltinFamilies::families() registers
// them: the index of each in kBuiltinCommands.
enum class BuiltinFamily : std::size_t { Window, Webview, App, Event, Path, Image, Resources, Menu, Tray };

// Each family's name and commands, in that order. A family takes its name
// from here (BuiltinCommandFamily), and the catalogue is held to these names
// and commands (src/access/command_tie.cpp).
inline constexpr FamilyCommands kBuiltinCommands[] = {
    {"window", commands::kWindow}, {"webview", commands::kWebview},     {"app", commands::kApp},
    {"event", commands::kEvent},   {"path", commands::kPath},           {"image", commands::kImage},
    {"resources", commands::kResources}, {"menu", commands::kMenu}, {"tray", commands::kTray},
};
static_assert(std::size(kBuiltinCommands) == static_cast<std::size_t>(BuiltinFamily::Tray) + 1);

constexpr const FamilyCommands& builtinCommands(BuiltinFamily family) {
  return kBuiltinCommands[static_cast<std::size_t>(family)];
}

// Whether `order` names every built-in family once, in registration order.
constexpr bool inRegistrationOrder(std::span<const BuiltinFamily> order) {
  if (order.size() != std::size(kBuiltinCommands)) return false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (static_cast<std::size_t>(order[i]) != i) return false;
  }
  return true;
}

}  // namespace wshell
