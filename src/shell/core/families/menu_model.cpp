/*
 * Holds the model behind the menu and tray commands and keeps the platform in step with it.
 * Constant tables turn names into kinds, predefined items and keys, and menu trees are copied into
 * views before they are handed to the platform. MenuBook enters nodes and trays in the resource
 * table, finds them again by rid, and pushes new views when republish() is called after a change.
 * In the other direction, a choice or click arrives with a rid and leaves as an event to the
 * owning page.
 */
#include "shell/core/families/menu_model.h"

#include <algorithm>
#include <utility>

#include "shell/core/families/shapes.h"

namespace wshell {

namespace {

// Searched in both directions, by kind and by name, so a kind or a name may stand here only once.
// Names match exactly, case included.
constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},   {MenuKind::Submenu, "Submenu"}, {MenuKind::Plain, "MenuItem"},
    {MenuKind::Check, "Check"}, {MenuKind::Icon, "Icon"},       {MenuKind::Predefined, "Predefined"},
};

struct PredefinedEntry {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
};

constexpr PredefinedEntry kPredefined[] = {
    {PredefinedItem::Separator, "Separator", ""},
    {PredefinedItem::Copy, "Copy", "Copy"},
    {PredefinedItem::Cut, "Cut", "Cut"},
    {PredefinedItem::Paste, "Paste", "Paste"},
    {PredefinedItem::SelectAll, "SelectAll", "Select All"},
    {PredefinedItem::Undo, "Undo", "Undo"},
    {PredefinedItem::Redo, "Redo", "Redo"},
    {PredefinedItem::Minimize, "Minimize", "Minimize"},
    {PredefinedItem::Maximize, "Maximize", "Maximize"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Close Window"},
    {PredefinedItem::Quit, "Quit", "Quit"},
    {PredefinedItem::About, "About", "About"},
};

// Named keys with the other spellings pages use for them.
constexpr std::pair<std::string_view, std::string_view> kKeyNames[] = {
    {"enter", "Enter"},       {"return", "Enter"},          {"escape", "Escape"},       {"esc", "Escape"},
    {"tab", "Tab"},           {"space", "Space"},           {"backspace", "Backspace"}, {"delete", "Delete"},
    {"insert", "Insert"},     {"home", "Home"},             {"end", "End"},             {"pageup", "PageUp"},
    {"pagedown", "PageDown"}, {"arrowup", "ArrowUp"},       {"up", "ArrowUp"},          {"arrowdown", "ArrowDown"},
    {"down", "ArrowDown"},    {"arrowleft", "ArrowLeft"},   {"left", "ArrowLeft"},      {"arrowright", "ArrowRight"},
    {"right", "ArrowRight"},  {"plus", "Plus"},             {"minus", "Minus"},         {"comma", "Comma"},
    {"period", "Period"},
};

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Sets the modifier `name` names; false when it names none.
bool applyModifier(Accelerator& accelerator, std::string_view name) {
  const std::string word = lower(name);
  // Linux and Windows have no Command key: the platforms' own "primary"
  // modifier is Control there.
  if (word == "ctrl" || word == "control" || word == "cmdorctrl" || word == "commandorcontrol" || word == "cmd" ||
      word == "command") {
    accelerator.control = true;
  } else if (word == "super" || word == "meta") {
    accelerator.super = true;
  } else if (word == "alt" || word == "option") {
    accelerator.alt = true;
  } else if (word == "shift") {
    accelerator.shift = true;
  } else {
    return false;
  }
  return true;
}

std::optional<std::string> keyNamed(std::string_view name) {
  // A single character must be an ASCII letter, returned in upper case, or a digit. A sign such as
  // - is refused here and has to be written as a name from the table, in this case Minus.
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(name);
    return std::nullopt;
  }
  const std::string word = lower(name);
  // Takes f1 to f24. The length limit keeps std::stoi to two digits, and a lone f was answered
  // above, so digits is not empty when digits[0] is read. F05 is refused for its leading zero; F25
  // falls through to the names and matches none.
  if (word.size() <= 3 && word[0] == 'f') {
    const std::string digits = word.substr(1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) && digits[0] != '0') {
      const int number = std::stoi(digits);
      if (number >= 1 && number <= 24) return "F" + digits;
    }
  }
  for (const auto& [spelling, key] : kKeyNames) {
    if (spelling == word) return std::string(key);
  }
  return std::nullopt;
}

// Copies the tree below node into views, filling a submenu's view before appending it; node itself
// is not part of the output. The recursion ends because itemsArgument() refuses cycles.
void collectView(const MenuNode& node, std::vector<MenuItemView>& out) {
  for (const auto& item : node.items) {
    MenuItemView view{item->rid,     item->kind,    item->predefined, item->text, item->enabled,
                      item->checked, item->accelerator, item->icon,   {}};
    if (item->kind == MenuKind::Submenu) collectView(*item, view.items);
    out.push_back(std::move(view));
  }
}

const char* buttonName(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return "Left";
    case MouseButton::Right: return "Right";
    case MouseButton::Middle: return "Middle";
  }
  return "Left";
}

}  // namespace

std::string_view menuKindName(MenuKind kind) {
  for (const auto& [value, name] : kKindNames) {
    if (value == kind) return name;
  }
  return {};
}

std::optional<MenuKind> menuKindNamed(std::string_view name) {
  for (const auto& [value, spelling] : kKindNames) {
    if (spelling == name) return value;
  }
  return std::nullopt;
}

std::string_view predefinedName(PredefinedItem item) {
  for (const auto& entry : kPredefined) {
    if (entry.item == item) return entry.name;
  }
  return {};
}

std::optional<PredefinedItem> predefinedNamed(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name) return entry.item;
  }
  return std::nullopt;
}

std::string_view predefinedText(PredefinedItem item) {
  for (const auto& entry : kPredefined) {
    if (entry.item == item) return entry.text;
  }
  return {};
}

Result<Accelerator> parseAccelerator(std::string_view text) {
  const auto invalid = [&](const std::string& why) {
    return fail("invalid accelerator `" + std::string(text) + "`: " + why);
  };
  Accelerator accelerator;
  // Ctrl+Shift+S strips Ctrl, then Shift, and leaves S as the key. Ctrl+ leaves nothing, which
  // gets its own message, and Ctrl++ fails on the empty part between the two signs as an unknown
  // modifier.
  std::string_view rest = text;
  // Every part before the last `+` is a modifier; the last is the key, which
  // may itself be `+` only when spelled "Plus".
  for (std::size_t plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
    const std::string_view part = rest.substr(0, plus);
    if (!applyModifier(accelerator, part)) return invalid("unknown modifier `" + std::string(part) + "`");
    rest.remove_prefix(plus + 1);
  }
  std::optional<std::string> key = keyNamed(rest);
  if (!key) return invalid(rest.empty() ? "no key after the modifiers" : "unknown key `" + std::string(rest) + "`");
  accelerator.key = std::move(*key);
  return accelerator;
}

// Walks the subtree and stops at the first match. It ends only if the tree has no cycle, and it is
// itself the test that keeps cycles out.
bool MenuNode::reaches(const MenuNode& other) const {
  if (this == &other) return true;
  return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->reaches(other); });
}

Result<std::shared_ptr<const Image>> optionalImageArgument(const ResourceTable& table, const CommandArgs& args,
                                                           std::string_view key, PageId page) {
  const std::optional<std::uint64_t> id = TRY(args.optional<std::uint64_t>(key));
  if (!id) return std::shared_ptr<const Image>{};
  std::shared_ptr<Resource> found = table.find(page, *id);
  if (!found) return args.invalid(key, "unknown resource id " + std::to_string(*id));
  std::shared_ptr<const Image> image = std::dynamic_pointer_cast<const Image>(found);
  if (!image) return args.invalid(key, "resource id " + std::to_string(*id) + " is not an image");
  return image;
}

Json describeNode(const MenuNode& node) {
  return Json{{"rid", node.rid}, {"id", node.id}, {"kind", menuKindName(node.kind)}};
}

MenuView viewOf(const MenuNode& menu) {
  MenuView view;
  collectView(menu, view.items);
  return view;
}

Result<void> Tray::show() {
  TrayView view{id, title, tooltip, visible, icon, std::nullopt, menuOnLeftClick};
  if (menu) view.menu = viewOf(*menu);
  Result<void> shown = m_native.setTray(m_key, view);
  // Set on the first success and not cleared by a later failure, so from then on the destructor
  // calls removeTray().
  if (shown) m_shown = true;
  return shown;
}

// The rid has to exist before the fallback id can be made from it: rid 7 with an empty id gives
// the id "7". Ids given by the page are not checked for duplicates.
std::shared_ptr<MenuNode> MenuBook::add(const Caller& caller, std::shared_ptr<MenuNode> node) {
  node->page = caller.page;
  node->rid = m_table.add(caller.page, node);
  if (node->id.empty()) node->id = std::to_string(node->rid);
  m_nodes[node->rid] = node;
  std::erase_if(m_nodes, [](const auto& entry) { return entry.second.expired(); });
  return node;
}

Result<ResourceId> MenuBook::addTray(const Caller& caller, const std::shared_ptr<Tray>& tray) {
  tray->page = caller.page;
  // show() passes m_key to the platform, so the tray must be in the table first; a failure takes
  // it out again with close(). The tray enters m_trays only after it was shown, so republish()
  // does not retry one that was refused.
  tray->m_key = m_table.add(caller.page, tray);
  if (tray->id.empty()) tray->id = std::to_string(tray->m_key);
  if (Result<void> shown = tray->show(); !shown) {
    m_table.close(caller.page, tray->m_key);
    return shown.error();
  }
  std::erase_if(m_trays, [](const auto& entry) { return entry.second.expired(); });
  m_trays[tray->m_key] = tray;
  return tray->m_key;
}

Result<void> MenuBook::setWindowMenu(const std::string& label, std::shared_ptr<MenuNode> menu) {
  const MenuView view = viewOf(*menu);
  // The menu is remembered only once the platform has accepted it; after a refusal the map still
  // holds the window's former menu, if any.
  if (Result<void> set = m_native.setWindowMenu(label, &view); !set) return set;
  m_windowMenus[label] = std::move(menu);
  return {};
}

std::shared_ptr<Tray> MenuBook::trayOf(PageId page, std::string_view id) const {
  for (const auto& [key, weak] : m_trays) {
    std::shared_ptr<Tray> tray = weak.lock();
    // Two pages may use the same id, so the page is compared as well. Among equal ids of one page
    // the lowest rid wins, since the map is ordered by key.
    if (tray && tray->page == page && tray->id == id) return tray;
  }
  return nullptr;
}

void MenuBook::republish() {
  // A window that has gone since refuses its bar; it is forgotten then.
  std::erase_if(m_windowMenus, [&](const auto& entry) {
    // The showing happens inside the predicate: a refusal returns true and erases the entry, which
    // also drops the book's hold on the menu.
    const MenuView view = viewOf(*entry.second);
    return !m_native.setWindowMenu(entry.first, &view);
  });
  // Errors are dropped so that one failing tray does not keep the others from being refreshed.
  // Expired entries are skipped; addTray() sweeps them out.
  for (const auto& [key, weak] : m_trays) {
    // A tray host that went away since keeps the tray hidden until it returns.
    if (std::shared_ptr<Tray> tray = weak.lock()) (void)tray->show();
  }
}

void MenuBook::activated(MenuKey key) {
  const auto found = m_nodes.find(key);
  std::shared_ptr<MenuNode> node = found == m_nodes.end() ? nullptr : found->second.lock();
  if (!node) return;
  // The native check item has turned already; the model follows it, and
  // every other place that shows the item shows it turned too.
  if (node->kind == MenuKind::Check) {
    // The model has to turn before republish(), or the views would carry the old state back to the
    // native item. The event goes out last, when is_checked already answers with the new state.
    node->checked = !node->checked;
    republish();
  }
  deliver(node->page, EmittedEvent{std::string(kMenuEvent), node->id});
}

void MenuBook::trayClicked(const TrayClick& click) {
  const auto found = m_trays.find(click.tray);
  std::shared_ptr<Tray> tray = found == m_trays.end() ? nullptr : found->second.lock();
  if (!tray) return;
  deliver(tray->page, EmittedEvent{std::string(kTrayEvent), Json{{"id", tray->id},
                                                                 {"rid", tray->key()},
                                                                 {"type", "Click"},
                                                                 {"button", buttonName(click.button)},
                                                                 {"position", toJson(click.position)}}});
}

void MenuBook::deliver(PageId page, EmittedEvent event) {
  // Only deliveries for the page that owns the item or tray are passed on; when there is none, the
  // event is dropped.
  for (const Delivery& delivery : m_registry.reach(event.name, EventTarget{})) {
    if (delivery.page == page) m_events.deliver(page, event, delivery.listeners);
  }
}

}  // namespace wshell
