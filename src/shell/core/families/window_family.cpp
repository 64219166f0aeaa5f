// The window and webview commands, as tables from short name to what the
// command asks of the native window and how it shapes the reply.
#include "shell/core/families/window_family.h"

#include <algorithm>
#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/shapes.h"

namespace wshell {

namespace {

Json optionalMonitor(const std::optional<Monitor>& monitor) { return monitor ? toJson(*monitor) : Json(nullptr); }

// The window or web view named by the optional `label`, else the caller's own.
template <class Native, class Lookup>
Result<Native*> pick(const CommandArgs& args, const std::string& own, std::string_view kind, Lookup lookup) {
  Result<std::optional<std::string>> label = args.optional<std::string>("label");
  if (!label) return label.error();
  const std::string& wanted = label->has_value() ? **label : own;
  Native* found = lookup(wanted);
  if (found == nullptr) return args.invalid("label", "no " + std::string(kind) + " labelled `" + wanted + "`");
  return found;
}

struct WindowCall {
  NativeWindows& windows;
  NativeWindow& window;
  const CommandArgs& args;
};
using WindowCommand = Reply (*)(WindowCall&);

constexpr std::pair<std::string_view, WindowFlag> kFlagCommands[] = {
    {"is_fullscreen", WindowFlag::Fullscreen},   {"is_minimized", WindowFlag::Minimized},
    {"is_maximized", WindowFlag::Maximized},     {"is_focused", WindowFlag::Focused},
    {"is_decorated", WindowFlag::Decorated},     {"is_resizable", WindowFlag::Resizable},
    {"is_maximizable", WindowFlag::Maximizable}, {"is_minimizable", WindowFlag::Minimizable},
    {"is_closable", WindowFlag::Closable},       {"is_visible", WindowFlag::Visible},
    {"is_enabled", WindowFlag::Enabled},         {"is_always_on_top", WindowFlag::AlwaysOnTop},
};

constexpr std::pair<std::string_view, WindowCommand> kWindowCommands[] = {
    {"scale_factor", [](WindowCall& call) -> Reply { return Json(call.window.scaleFactor()); }},
    {"inner_position", [](WindowCall& call) -> Reply { return toJson(call.window.innerPosition()); }},
    {"outer_position", [](WindowCall& call) -> Reply { return toJson(call.window.outerPosition()); }},
    {"inner_size", [](WindowCall& call) -> Reply { return toJson(call.window.innerSize()); }},
    {"outer_size", [](WindowCall& call) -> Reply { return toJson(call.window.outerSize()); }},
    {"title", [](WindowCall& call) -> Reply { return Json(call.window.title()); }},
    {"theme", [](WindowCall& call) -> Reply { return toJson(call.window.theme()); }},
    {"current_monitor", [](WindowCall& call) -> Reply { return optionalMonitor(call.window.currentMonitor()); }},
    {"primary_monitor", [](WindowCall& call) -> Reply { return optionalMonitor(call.windows.primaryMonitor()); }},
    {"available_monitors",
     [](WindowCall& call) -> Reply {
       Json list = Json::array();
       for (const Monitor& monitor : call.windows.monitors()) list.push_back(toJson(monitor));
       return list;
     }},
    {"monitor_from_point",
     [](WindowCall& call) -> Reply {
       Result<double> x = call.args.required<double>("x");
       if (!x) return x.error();
       Result<double> y = call.args.required<double>("y");
       if (!y) return y.error();
       return optionalMonitor(monitorAt(call.windows.monitors(), *x, *y));
     }},
    {"cursor_position",
     [](WindowCall& call) -> Reply {
       Result<PhysicalPosition> position = call.windows.cursorPosition();
       if (!position) return position.error();
       return toJson(*position);
     }},
    {"internal_toggle_maximize",
     [](WindowCall& call) -> Reply {
       // As the title bar's own maximise button: only a window that may be
       // resized and maximised changes.
       NativeWindow& window = call.window;
       if (window.flag(WindowFlag::Resizable) && window.flag(WindowFlag::Maximizable)) {
         window.setMaximized(!window.flag(WindowFlag::Maximized));
       }
       return Json(nullptr);
     }},
};

template <class Table>
auto lookup(const Table& table, std::string_view command) -> const decltype(table[0].second)* {
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [&](const auto& entry) { return entry.first == command; });
  return found == std::end(table) ? nullptr : &found->second;
}

}  // namespace

std::optional<Monitor> monitorAt(const std::vector<Monitor>& monitors, double x, double y) {
  for (const Monitor& monitor : monitors) {
    const double left = monitor.position.x;
    const double top = monitor.position.y;
    if (x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height) return monitor;
  }
  return std::nullopt;
}

std::optional<Reply> WindowFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  if (command == "get_all_windows") return Json(m_windows.windowLabels());

  const WindowFlag* flag = lookup(kFlagCommands, command);
  const WindowCommand* run = flag == nullptr ? lookup(kWindowCommands, command) : nullptr;
  if (flag == nullptr && run == nullptr) return std::nullopt;

  Result<NativeWindow*> window = pick<NativeWindow>(args, caller.windowLabel, "window",
                                                    [&](const std::string& label) { return m_windows.window(label); });
  if (!window) return Reply(window.error());
  if (flag != nullptr) return Json((*window)->flag(*flag));
  WindowCall call{m_windows, **window, args};
  return (*run)(call);
}

std::optional<Reply> WebviewFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  if (command == "get_all_webviews") {
    Json list = Json::array();
    for (const std::string& label : m_windows.webviewLabels()) {
      if (NativeWebview* webview = m_windows.webview(label)) {
        list.push_back(Json{{"label", label}, {"windowLabel", webview->windowLabel()}});
      }
    }
    return list;
  }
  if (command != "webview_position" && command != "webview_size" && command != "internal_toggle_devtools") {
    return std::nullopt;
  }

  Result<NativeWebview*> webview = pick<NativeWebview>(
      args, caller.webviewLabel, "webview", [&](const std::string& label) { return m_windows.webview(label); });
  if (!webview) return Reply(webview.error());
  if (command == "webview_position") return toJson((*webview)->position());
  if (command == "webview_size") return toJson((*webview)->size());
  if (m_devtools) (*webview)->toggleDevtools();
  return Json(nullptr);
}

}  // namespace wshell
