// The window and webview commands, as tables from short name to what the
// command asks of the native window and how it shapes the reply. Every
// command but the two lists reads `label` first, so that a window that does
// not exist is the first thing a call learns.
#include "shell/core/families/window_family.h"

#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/shapes.h"

namespace wshell {

namespace {

// No monitor becomes JSON null, so the page gets an ordinary reply rather than an error.
Json optionalMonitor(const std::optional<Monitor>& monitor) { return monitor ? toJson(*monitor) : Json(nullptr); }

// The window or web view named by the optional `label`, else the caller's own.
template <class Native, class Lookup>
Result<Native*> pick(const CommandArgs& args, const std::string& own, std::string_view kind, Lookup lookup) {
  const std::optional<std::string> label = TRY(args.optional<std::string>("label"));
  // `wanted` refers to `label` or to `own` without copying, and both outlive the lookup below.
  const std::string& wanted = label ? *label : own;
  Native* found = lookup(wanted);
  // With kind "window" and label "tools" the refusal reads "no window labelled `tools`". It also
  // names `label` when the caller sent none and its own label finds nothing.
  if (found == nullptr) return args.invalid("label", "no " + std::string(kind) + " labelled `" + wanted + "`");
  return found;
}

// What every window command is handed: the run's windows, the caller and
// its arguments.
struct WindowCall {
  // References only: `invoke` builds this on its stack, so a command must not keep it, or anything
  // that refers to it, past its return.
  NativeWindows& windows;
  const Caller& caller;
  const CommandArgs& args;
};

// A success holds a non-null pointer, since `pick` turns a failed lookup into an error; that is
// why the commands dereference it unchecked. The argument's type selects between this overload and
// the one for web views.
Result<NativeWindow*> target(WindowCall& call) {
  return pick<NativeWindow>(call.args, call.caller.windowLabel, "window",
                            [&](const std::string& label) { return call.windows.window(label); });
}

// The flag is a template argument so that each instantiation takes nothing but the call, as the
// table's lambdas do, and can stand in the table by name.
template <WindowFlag flag>
Reply flagCommand(WindowCall& call) {
  return Json(TRY(target(call))->flag(flag));
}

// `invoke` hands this table to `runCommand`. A new command must also enter
// `WindowFamily::kCommands`, or the assertion after the table stops the build.
constexpr CommandEntry<WindowCall> kWindowCommands[] = {
    {"get_all_windows", [](WindowCall& call) -> Reply { return Json(call.windows.windowLabels()); }},
    {"scale_factor", [](WindowCall& call) -> Reply { return Json(TRY(target(call))->scaleFactor()); }},
    {"inner_position", [](WindowCall& call) -> Reply { return toJson(TRY(target(call))->innerPosition()); }},
    {"outer_position", [](WindowCall& call) -> Reply { return toJson(TRY(target(call))->outerPosition()); }},
    {"inner_size", [](WindowCall& call) -> Reply { return toJson(TRY(target(call))->innerSize()); }},
    {"outer_size", [](WindowCall& call) -> Reply { return toJson(TRY(target(call))->outerSize()); }},
    {"is_fullscreen", flagCommand<WindowFlag::Fullscreen>},
    {"is_minimized", flagCommand<WindowFlag::Minimized>},
    {"is_maximized", flagCommand<WindowFlag::Maximized>},
    {"is_focused", flagCommand<WindowFlag::Focused>},
    {"is_decorated", flagCommand<WindowFlag::Decorated>},
    {"is_resizable", flagCommand<WindowFlag::Resizable>},
    {"is_maximizable", flagCommand<WindowFlag::Maximizable>},
    {"is_minimizable", flagCommand<WindowFlag::Minimizable>},
    {"is_closable", flagCommand<WindowFlag::Closable>},
    {"is_visible", flagCommand<WindowFlag::Visible>},
    {"is_enabled", flagCommand<WindowFlag::Enabled>},
    {"is_always_on_top", flagCommand<WindowFlag::AlwaysOnTop>},
    {"title", [](WindowCall& call) -> Reply { return Json(TRY(target(call))->title()); }},
    {"theme", [](WindowCall& call) -> Reply { return toJson(TRY(target(call))->theme()); }},
    {"current_monitor",
     [](WindowCall& call) -> Reply { return optionalMonitor(TRY(target(call))->currentMonitor()); }},
    {"primary_monitor",
     [](WindowCall& call) -> Reply {
       // Called for its check alone: the primary monitor does not depend on the window, yet a
       // label that finds no window still fails the command.
       TRY(target(call));
       return optionalMonitor(call.windows.primaryMonitor());
     }},
    {"available_monitors",
     [](WindowCall& call) -> Reply {
       TRY(target(call));
       // Made an array explicitly, because a default Json is null: with no monitors the reply is
       // [] and not null.
       Json list = Json::array();
       for (const Monitor& monitor : call.windows.monitors()) list.push_back(toJson(monitor));
       return list;
     }},
    {"monitor_from_point",
     [](WindowCall& call) -> Reply {
       // The order decides which error is reported: an unknown label comes before a bad `x`, and
       // `x` before `y`.
       TRY(target(call));
       const double x = TRY(call.args.required<double>("x"));
       const double y = TRY(call.args.required<double>("y"));
       // A point on no monitor, as in a gap between two, gives null.
       return optionalMonitor(monitorAt(call.windows.monitors(), x, y));
     }},
    {"cursor_position",
     [](WindowCall& call) -> Reply {
       TRY(target(call));
       // The inner TRY is needed because reading the pointer's position can fail by itself, even
       // when the window was found.
       return toJson(TRY(call.windows.cursorPosition()));
     }},
    {"internal_toggle_maximize",
     [](WindowCall& call) -> Reply {
       // As the title bar's own maximise button: only a window that may be
       // resized and maximised changes.
       NativeWindow& window = *TRY(target(call));
       if (window.flag(WindowFlag::Resizable) && window.flag(WindowFlag::Maximizable)) {
         window.setMaximized(!window.flag(WindowFlag::Maximized));
       }
       // Null whether or not the window changed, so the reply does not tell the page which
       // happened.
       return Json(nullptr);
     }},
};
static_assert(answersExactly(kWindowCommands, WindowFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

// What every webview command is handed.
struct WebviewCall {
  NativeWindows& windows;
  bool devtools;
  const Caller& caller;
  const CommandArgs& args;
};

// Falls back on the caller's web view label, not its window label, and searches the web views.
Result<NativeWebview*> target(WebviewCall& call) {
  return pick<NativeWebview>(call.args, call.caller.webviewLabel, "webview",
                             [&](const std::string& label) { return call.windows.webview(label); });
}

constexpr CommandEntry<WebviewCall> kWebviewCommands[] = {
    {"get_all_webviews",
     [](WebviewCall& call) -> Reply {
       Json list = Json::array();
       for (const std::string& label : call.windows.webviewLabels()) {
         // A label whose lookup gives nullptr is left out of the list instead of failing the whole
         // command.
         if (NativeWebview* webview = call.windows.webview(label)) {
           // Each inner pair starts with a string, so nlohmann builds an object with two keys
           // here, not an array of arrays.
           list.push_back(Json{{"label", label}, {"windowLabel", webview->windowLabel()}});
         }
       }
       return list;
     }},
    {"webview_position", [](WebviewCall& call) -> Reply { return toJson(TRY(target(call))->position()); }},
    {"webview_size", [](WebviewCall& call) -> Reply { return toJson(TRY(target(call))->size()); }},
    {"internal_toggle_devtools",
     [](WebviewCall& call) -> Reply {
       NativeWebview* webview = TRY(target(call));
       // Without devtools the label is still checked and the reply is the same null.
       if (call.devtools) webview->toggleDevtools();
       return Json(nullptr);
     }},
};
static_assert(answersExactly(kWebviewCommands, WebviewFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

// Left and top edges belong to a monitor, right and bottom edges do not, so neighbours never share
// a point: with widths of 1920 at left 0 and 1920, x = 1920 is on the second only. A left of -1920
// covers -1920 up to just below 0. Where areas overlap, as with mirrored screens, the first in the
// list wins.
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
  // `call` refers to `args`, which must therefore be declared before it and live until
  // `runCommand` returns.
  WindowCall call{m_windows, caller, args};
  return runCommand(kWindowCommands, command, call);
}

std::optional<Reply> WebviewFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  WebviewCall call{m_windows, m_devtools, caller, args};
  return runCommand(kWebviewCommands, command, call);
}

}  // namespace wshell
