// What the window and webview commands ask of the windows of a run. A
// backend answers from its native windows; the families decode the
// arguments, pick the window and shape the replies, so that every backend
// answers alike. Everything is in physical pixels, on the run-loop thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/result.h"

namespace wshell {

struct Monitor {
  std::optional<std::string> name;  // unset when the system gives none
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition workAreaPosition;  // the part not taken by panels and docks
  PhysicalSize workAreaSize;
  double scaleFactor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// The yes-or-no states a window reports.
enum class WindowFlag {
  Fullscreen,
  Minimized,
  Maximized,
  Focused,
  Decorated,
  Resizable,
  Maximizable,
  Minimizable,
  Closable,
  Visible,
  Enabled,
  AlwaysOnTop,
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual double scaleFactor() const = 0;
  // The client area's top-left corner on the desktop.
  virtual PhysicalPosition innerPosition() const = 0;
  // The frame's top-left corner, decorations included.
  virtual PhysicalPosition outerPosition() const = 0;
  virtual PhysicalSize innerSize() const = 0;
  virtual PhysicalSize outerSize() const = 0;
  virtual bool flag(WindowFlag flag) const = 0;
  virtual std::string title() const = 0;
  // Carried out at once.
  virtual Result<void> setTitle(std::string_view title) = 0;
  // The monitor that holds most of the window; unset when none can be told.
  virtual std::optional<Monitor> currentMonitor() const = 0;
  virtual Theme theme() const = 0;
  virtual void setMaximized(bool maximized) = 0;
};

class NativeWebview {
 public:
  virtual ~NativeWebview() = default;
  virtual std::string windowLabel() const = 0;
  // The web view's top-left corner within its window's client area.
  virtual PhysicalPosition position() const = 0;
  virtual PhysicalSize size() const = 0;
  // Opens the engine's developer tools, or closes them when they are open.
  virtual void toggleDevtools() = 0;
};

class NativeWindows {
 public:
  virtual ~NativeWindows() = default;
  // Labels in the order the windows were created.
  virtual std::vector<std::string> windowLabels() const = 0;
  // nullptr when no window bears `label`.
  virtual NativeWindow* window(std::string_view label) = 0;
  virtual std::vector<std::string> webviewLabels() const = 0;
  virtual NativeWebview* webview(std::string_view label) = 0;
  // Every monitor of the desktop, in the system's order.
  virtual std::vector<Monitor> monitors() const = 0;
  // Unset when the system names no primary monitor.
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  // The pointer on the desktop; an error where the system does not tell.
  virtual Result<PhysicalPosition> cursorPosition() const = 0;
};

}  // namespace wshell
