// What the menu and tray commands ask of the platform: a window's menu bar,
// a menu popped up over a window, and tray icons. The core keeps the model
// (items, their state, who made them); a backend only renders a snapshot of
// it, a MenuView or a TrayView, and reports back which item was activated or
// which tray was clicked, by key. So every backend shows the same menus and
// answers alike. On the run-loop thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/image.h"
#include "shell/core/result.h"

namespace wshell {

// Names an item or a tray towards the backend and back: its resource id,
// never reused in a run, so a late activation of a dropped item names nothing.
using MenuKey = std::uint64_t;

enum class MenuKind { Menu, Submenu, Plain, Check, Icon, Predefined };

// Items whose action the platform knows; the backend runs it itself and
// reports no activation.
enum class PredefinedItem {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  CloseWindow,
  Quit,
  About,
};

// A key with its modifiers. `key` is one of the neutral names that
// parseAccelerator accepts ("A", "7", "F5", "Enter", "ArrowUp", ...); each
// backend maps it to its own key codes.
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

struct MenuItemView {
  MenuKey key = 0;
  MenuKind kind = MenuKind::Plain;
  PredefinedItem predefined = PredefinedItem::Separator;  // for kind Predefined
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;  // for kind Icon; may be unset
  std::vector<MenuItemView> items;    // for kind Submenu
};

struct MenuView {
  std::vector<MenuItemView> items;
};

struct TrayView {
  std::string id;
  std::string title;
  std::string tooltip;
  bool visible = true;
  std::shared_ptr<const Image> icon;
  std::optional<MenuView> menu;
  // A primary click opens the menu (when there is one) instead of only
  // reporting the click.
  bool menuOnLeftClick = true;
};

enum class MouseButton { Left, Right, Middle };

// A click on a tray icon, at a desktop position in physical pixels.
struct TrayClick {
  MenuKey tray = 0;
  MouseButton button = MouseButton::Left;
  PhysicalPosition position;
};

// What a chosen item of a menu a backend shows runs: the core's item (kind
// other than Predefined), or the predefined action on the window labelled
// `label` (empty for a tray's menu: then the first window).
struct MenuChoice {
  MenuKey key = 0;
  MenuKind kind = MenuKind::Plain;
  PredefinedItem predefined = PredefinedItem::Separator;
  std::string label;
};

class NativeMenus {
 public:
  virtual ~NativeMenus() = default;
  // Shows `menu` as the menu bar of the window labelled `label`, above its
  // web view, with its accelerators; nullptr removes the bar.
  virtual Result<void> setWindowMenu(std::string_view label, const MenuView* menu) = 0;
  // Opens `menu` over the window labelled `label`: at `at` (physical pixels
  // from the top-left corner of its client area), else at the pointer.
  virtual Result<void> popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) = 0;
  // Shows or updates the tray icon `tray`. An error: the desktop has no place
  // for tray icons (no session bus, no tray host); nothing is shown then.
  virtual Result<void> setTray(MenuKey tray, const TrayView& view) = 0;
  virtual void removeTray(MenuKey tray) = 0;
};

}  // namespace wshell
