// The menus and tray icons that pages make, shared by the menu and tray
// families: menus and items (MenuNode) and trays (Tray) live in the page's
// resource table; the MenuBook knows which window shows which menu, which
// trays exist, and which page made what, so that an activation or a click
// reaches the page that made the item or tray. Whenever a menu changes, the
// book hands the platform a fresh snapshot of everything shown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/args.h"
#include "shell/core/command.h"
#include "shell/core/families/event_registry.h"
#include "shell/core/families/resource_table.h"
#include "shell/core/menus.h"
#include "shell/core/result.h"

namespace wshell {

// The event a page receives when one of its items is chosen; the payload is
// the item's id.
inline constexpr std::string_view kMenuEvent = "wshell://menu-event";
// The event a page receives when one of its tray icons is clicked.
inline constexpr std::string_view kTrayEvent = "wshell://tray-event";

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view menuKindName(MenuKind kind);
std::optional<MenuKind> menuKindNamed(std::string_view name);

// "Separator", "Copy", ... "About", and the text the item shows by default.
std::string_view predefinedName(PredefinedItem item);
std::optional<PredefinedItem> predefinedNamed(std::string_view name);
std::string_view predefinedText(PredefinedItem item);

// Parses "CmdOrCtrl+Shift+S": modifiers (Ctrl, Control, CmdOrCtrl,
// CommandOrControl, Cmd, Command, Super, Meta, Alt, Option, Shift; any case)
// joined by `+`, then one key: a letter, a digit, F1 to F24 or a named key.
// The reason when it is not one.
Result<Accelerator> parseAccelerator(std::string_view text);

// A menu or a menu item. Only the loop thread reads or changes one.
struct MenuNode final : Resource {
  MenuKind kind = MenuKind::Plain;
  ResourceId rid = 0;
  PageId page = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;
  PredefinedItem predefined = PredefinedItem::Separator;
  // Menu and Submenu: the items in order.
  std::vector<std::shared_ptr<MenuNode>> items;

  bool holdsItems() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // Whether `other` is this node or lies anywhere below it.
  bool reaches(const MenuNode& other) const;
};

// The caller's image under the optional `key` (an icon); unset when absent.
Result<std::shared_ptr<const Image>> optionalImageArgument(const ResourceTable& table, const CommandArgs& args,
                                                           std::string_view key, PageId page);

// The reply that names a menu or an item: {"rid", "id", "kind"}.
Json describeNode(const MenuNode& node);
MenuView viewOf(const MenuNode& menu);

class MenuBook;

// A tray icon. It shows while a page's table (or anything else) holds it,
// and disappears with the last reference.
struct Tray final : Resource {
  explicit Tray(NativeMenus& native) : m_native(native) {}
  ~Tray() override {
    if (m_shown) m_native.removeTray(m_key);
  }
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Its rid; 0 until it is in a table.
  ResourceId key() const { return m_key; }
  // Shows the tray as it is now; an error leaves nothing shown.
  Result<void> show();

  PageId page = 0;
  std::string id;
  std::string title;
  std::string tooltip;
  bool visible = true;
  std::shared_ptr<const Image> icon;
  std::shared_ptr<MenuNode> menu;
  bool menuOnLeftClick = true;

 private:
  NativeMenus& m_native;
  ResourceId m_key = 0;
  bool m_shown = false;
  friend class MenuBook;
};

// Used on the run-loop thread only; the services must outlive it.
class MenuBook {
 public:
  MenuBook(ResourceTable& table, NativeMenus& native, EventRegistry& registry, EventSink& events)
      : m_table(table), m_native(native), m_registry(registry), m_events(events) {}

  ResourceTable& table() { return m_table; }
  NativeMenus& native() { return m_native; }

  // Keeps `node` in the caller's table and gives it its rid and, unless
  // given, an id (the rid in decimal).
  std::shared_ptr<MenuNode> add(const Caller& caller, std::shared_ptr<MenuNode> node);
  // Keeps `tray` in the caller's table and shows it; when it cannot be
  // shown, it is not kept and the error says why.
  Result<ResourceId> addTray(const Caller& caller, const std::shared_ptr<Tray>& tray);

  Result<void> setWindowMenu(const std::string& label, std::shared_ptr<MenuNode> menu);
  // The caller's live tray with this id, if any.
  std::shared_ptr<Tray> trayOf(PageId page, std::string_view id) const;

  // A menu or tray changed: every window menu and tray shows its state anew.
  void republish();

  // The user chose an item: a check item turns, and its page receives kMenuEvent.
  void activated(MenuKey key);
  void trayClicked(const TrayClick& click);

 private:
  void deliver(PageId page, EmittedEvent event);

  ResourceTable& m_table;
  NativeMenus& m_native;
  EventRegistry& m_registry;
  EventSink& m_events;
  // Weak: the table decides what lives; a dropped item is no longer found.
  std::map<MenuKey, std::weak_ptr<MenuNode>> m_nodes;
  std::map<MenuKey, std::weak_ptr<Tray>> m_trays;
  // Strong: a window keeps its menu bar though the page closes the menu's rid.
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> m_windowMenus;
};

}  // namespace wshell
