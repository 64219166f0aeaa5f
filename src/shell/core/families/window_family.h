// The `window` and `webview` command families: read-only questions about
// the windows and web views of a run, the monitors and the pointer, plus the
// two toggles a page's own title bar needs. Each command takes an optional
// `label` and otherwise acts on the caller's own window (or web view).
#pragma once

#include <optional>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/windowing.h"

namespace wshell {

class WindowFamily final : public BuiltinCommandFamily<BuiltinFamily::Window> {
 public:
  // `windows` must outlive the family.
  explicit WindowFamily(NativeWindows& windows) : m_windows(windows) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  NativeWindows& m_windows;
};

class WebviewFamily final : public BuiltinCommandFamily<BuiltinFamily::Webview> {
 public:
  // `devtools`: whether this build may open the engine's developer tools
  // (never in release builds, where internal_toggle_devtools does nothing).
  WebviewFamily(NativeWindows& windows, bool devtools) : m_windows(windows), m_devtools(devtools) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  NativeWindows& m_windows;
  bool m_devtools;
};

// The monitor whose area holds the physical point (x, y), if any.
std::optional<Monitor> monitorAt(const std::vector<Monitor>& monitors, double x, double y);

}  // namespace wshell
