// Window events: one closed type. Every backend reports exactly these, and
// every consumer handles them with std::visit, so a new kind cannot be missed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace wshell {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

enum class Theme { Light, Dark };

namespace event {
struct Resized { PhysicalSize size; };
struct Moved { PhysicalPosition position; };
struct CloseRequested {};
struct Destroyed {};
struct Focused { bool focused = false; };
struct ScaleFactorChanged { double scaleFactor = 1.0; PhysicalSize newInnerSize; };
struct DragEnter { std::vector<std::string> paths; PhysicalPosition position; };
struct DragOver { PhysicalPosition position; };
struct DragDrop { std::vector<std::string> paths; PhysicalPosition position; };
struct DragLeave {};
struct ThemeChanged { Theme theme = Theme::Light; };
}  // namespace event

using WindowEvent = std::variant<event::Resized, event::Moved, event::CloseRequested, event::Destroyed,
                                 event::Focused, event::ScaleFactorChanged, event::DragEnter, event::DragOver,
                                 event::DragDrop, event::DragLeave, event::ThemeChanged>;

// Where a backend's window (and on Windows its web view, for the drags over
// its page) sends every event it has, as its toolkit tells it: a window need
// not tell whether its size, position or theme changed, the base holds back
// what did not (platform_base.h).
using WindowEventSink = std::function<void(const WindowEvent& event)>;

}  // namespace wshell
