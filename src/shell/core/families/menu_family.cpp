#include "shell/core/families/menu_family.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/family_args.h"

namespace wshell {

namespace {

using Node = std::shared_ptr<MenuNode>;

constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
constexpr std::initializer_list<MenuKind> kItems = {MenuKind::Submenu, MenuKind::Plain, MenuKind::Check,
                                                    MenuKind::Icon, MenuKind::Predefined};

std::string kindList() {
  std::string list;
  for (MenuKind kind : {MenuKind::Menu, MenuKind::Submenu, MenuKind::Plain, MenuKind::Check, MenuKind::Icon,
                        MenuKind::Predefined}) {
    list.append(list.empty() ? "" : ", ").append(menuKindName(kind));
  }
  return list;
}

// The caller's menu node under resource id `id`, of one of `kinds`; `what`
// names those kinds in the refusal.
Result<Node> nodeWithId(const ResourceTable& table, const CommandArgs& args, std::string_view key, PageId page,
                        std::uint64_t id, std::initializer_list<MenuKind> kinds, std::string_view what) {
  std::shared_ptr<Resource> found = table.find(page, id);
  if (!found) return args.invalid(key, "unknown resource id " + std::to_string(id));
  Node node = std::dynamic_pointer_cast<MenuNode>(found);
  if (!node || std::find(kinds.begin(), kinds.end(), node->kind) == kinds.end()) {
    return args.invalid(key, "resource id " + std::to_string(id) + " is not " + std::string(what));
  }
  return node;
}

Result<Node> nodeArgument(const ResourceTable& table, const CommandArgs& args, std::string_view key, PageId page,
                          std::initializer_list<MenuKind> kinds, std::string_view what) {
  Result<std::uint64_t> id = args.required<std::uint64_t>(key);
  if (!id) return id.error();
  return nodeWithId(table, args, key, page, *id, kinds, what);
}

// The items under `key`, each checked to fit into `container` (if any).
Result<std::vector<Node>> itemsArgument(const ResourceTable& table, const CommandArgs& args, std::string_view key,
                                        PageId page, const MenuNode* container) {
  Result<std::vector<std::uint64_t>> ids = requiredIds(args, key);
  if (!ids) return ids.error();
  std::vector<Node> items;
  for (std::uint64_t id : *ids) {
    Result<Node> item = nodeWithId(table, args, key, page, id, kItems, "a menu item or submenu");
    if (!item) return item.error();
    // A submenu inside itself would be a menu without end.
    if (container != nullptr && (*item)->reaches(*container)) {
      return args.invalid(key, "resource id " + std::to_string(id) + " would contain itself");
    }
    items.push_back(std::move(item).value());
  }
  return items;
}

Result<std::optional<Accelerator>> acceleratorArgument(const CommandArgs& args) {
  Result<std::optional<std::string>> text = args.optional<std::string>("accelerator");
  if (!text) return text.error();
  if (!*text) return std::optional<Accelerator>{};
  Result<Accelerator> parsed = parseAccelerator(**text);
  if (!parsed) return args.invalid("accelerator", parsed.error().message);
  return std::optional<Accelerator>(std::move(parsed).value());
}

// The window labelled by the optional `window`, else the caller's own.
Result<std::string> windowArgument(const CommandArgs& args, NativeWindows& windows, const Caller& caller) {
  Result<std::optional<std::string>> label = args.optional<std::string>("window");
  if (!label) return label.error();
  std::string wanted = label->value_or(caller.windowLabel);
  if (windows.window(wanted) == nullptr) return args.invalid("window", "no window labelled `" + wanted + "`");
  return wanted;
}

Result<std::optional<PhysicalPosition>> positionArgument(const CommandArgs& args, std::string_view key) {
  Result<std::optional<Json>> value = args.optional<Json>(key);
  if (!value) return value.error();
  if (!*value) return std::optional<PhysicalPosition>{};
  const Json& at = **value;
  const auto coordinate = [&](const char* name) {
    return at.is_object() && at.contains(name) && at[name].is_number_integer();
  };
  if (!coordinate("x") || !coordinate("y")) return args.invalid(key, invalidType(at, "a position {x, y}"));
  return std::optional<PhysicalPosition>(
      PhysicalPosition{static_cast<std::int32_t>(at["x"].get<std::int64_t>()),
                       static_cast<std::int32_t>(at["y"].get<std::int64_t>())});
}

Result<Node> newNode(const ResourceTable& table, const CommandArgs& args, PageId page) {
  Result<std::string> kindName = args.required<std::string>("kind");
  if (!kindName) return kindName.error();
  std::optional<MenuKind> kind = menuKindNamed(*kindName);
  if (!kind) return args.invalid("kind", "unknown kind `" + *kindName + "`, expected one of " + kindList());

  auto node = std::make_shared<MenuNode>();
  node->kind = *kind;
  if (*kind == MenuKind::Predefined) {
    Result<std::string> itemName = args.required<std::string>("item");
    if (!itemName) return itemName.error();
    std::optional<PredefinedItem> item = predefinedNamed(*itemName);
    if (!item) return args.invalid("item", "unknown predefined item `" + *itemName + "`");
    node->predefined = *item;
    node->text = predefinedText(*item);
  }
  Result<std::optional<std::string>> id = args.optional<std::string>("id");
  if (!id) return id.error();
  node->id = id->value_or("");
  Result<std::optional<std::string>> text = args.optional<std::string>("text");
  if (!text) return text.error();
  if (*text && *kind != MenuKind::Menu) node->text = std::move(**text);
  Result<std::optional<bool>> enabled = args.optional<bool>("enabled");
  if (!enabled) return enabled.error();
  node->enabled = enabled->value_or(true);
  Result<std::optional<bool>> checked = args.optional<bool>("checked");
  if (!checked) return checked.error();
  node->checked = *kind == MenuKind::Check && checked->value_or(false);
  Result<std::optional<Accelerator>> accelerator = acceleratorArgument(args);
  if (!accelerator) return accelerator.error();
  if (*kind == MenuKind::Plain || *kind == MenuKind::Check || *kind == MenuKind::Icon) node->accelerator = *accelerator;
  Result<std::shared_ptr<const Image>> icon = optionalImageArgument(table, args, "icon", page);
  if (!icon) return icon.error();
  if (*kind == MenuKind::Icon) node->icon = std::move(icon).value();
  Result<std::optional<Json>> list = args.optional<Json>("items");
  if (!list) return list.error();
  if (node->holdsItems() && *list) {
    // Each key is read once: the list read above is read again as ids.
    Json held{{"items", std::move(**list)}};
    Result<std::vector<Node>> items = itemsArgument(table, CommandArgs("new", held), "items", page, nullptr);
    if (!items) return items.error();
    node->items = std::move(items).value();
  }
  return node;
}

const MenuNode* findById(const MenuNode& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item.get();
    if (item->kind == MenuKind::Submenu) {
      if (const MenuNode* found = findById(*item, id)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Reply> MenuFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  ResourceTable& table = m_book.table();
  const PageId page = caller.pageId;

  // Commands of another desktop system's application menu; nothing here has one.
  if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") return Json(nullptr);

  if (command == "new") {
    Result<Node> node = newNode(table, args, page);
    if (!node) return Reply(node.error());
    return describeNode(*m_book.add(caller, std::move(node).value()));
  }
  if (command == "create_default") {
    const auto make = [&](MenuKind kind, std::string text, std::vector<Node> items = {}) {
      auto node = std::make_shared<MenuNode>();
      node->kind = kind;
      node->text = std::move(text);
      node->items = std::move(items);
      return m_book.add(caller, std::move(node));
    };
    const auto predefined = [&](PredefinedItem item) {
      Node node = make(MenuKind::Predefined, std::string(predefinedText(item)));
      node->predefined = item;
      return node;
    };
    using P = PredefinedItem;
    Node menu = make(MenuKind::Menu, "",
                     {make(MenuKind::Submenu, "File", {predefined(P::CloseWindow), predefined(P::Quit)}),
                      make(MenuKind::Submenu, "Edit",
                           {predefined(P::Undo), predefined(P::Redo), predefined(P::Separator), predefined(P::Cut),
                            predefined(P::Copy), predefined(P::Paste), predefined(P::Separator),
                            predefined(P::SelectAll)}),
                      make(MenuKind::Submenu, "Window", {predefined(P::Minimize), predefined(P::Maximize)}),
                      make(MenuKind::Submenu, "Help", {predefined(P::About)})});
    return describeNode(*menu);
  }

  if (command == "append" || command == "prepend" || command == "insert" || command == "remove" ||
      command == "remove_at" || command == "items" || command == "get" || command == "popup") {
    Result<Node> menu = nodeArgument(table, args, "rid", page, kContainers, "a menu or submenu");
    if (!menu) return Reply(menu.error());
    auto& items = (*menu)->items;

    if (command == "items") {
      Json list = Json::array();
      for (const auto& item : items) list.push_back(describeNode(*item));
      return list;
    }
    if (command == "get") {
      Result<std::string> id = args.required<std::string>("id");
      if (!id) return Reply(id.error());
      const MenuNode* found = findById(**menu, *id);
      return found == nullptr ? Json(nullptr) : describeNode(*found);
    }
    if (command == "popup") {
      Result<std::string> window = windowArgument(args, m_windows, caller);
      if (!window) return Reply(window.error());
      Result<std::optional<PhysicalPosition>> at = positionArgument(args, "at");
      if (!at) return Reply(at.error());
      if (Result<void> shown = m_book.native().popup(*window, viewOf(**menu), *at); !shown) return Reply(shown.error());
      return Json(nullptr);
    }
    if (command == "remove" || command == "remove_at") {
      auto position = items.end();
      if (command == "remove") {
        Result<Node> item = nodeArgument(table, args, "item", page, kItems, "a menu item or submenu");
        if (!item) return Reply(item.error());
        position = std::find(items.begin(), items.end(), *item);
        if (position == items.end()) {
          return Reply(args.invalid("item", "resource id " + std::to_string((*item)->rid) + " is not in this menu"));
        }
      } else {
        Result<std::uint64_t> index = args.required<std::uint64_t>("position");
        if (!index) return Reply(index.error());
        if (*index >= items.size()) {
          return Reply(args.invalid("position", "no item at position " + std::to_string(*index) + " of " +
                                                    std::to_string(items.size())));
        }
        position = items.begin() + static_cast<std::ptrdiff_t>(*index);
      }
      Node removed = *position;
      items.erase(position);
      m_book.republish();
      return command == "remove" ? Json(nullptr) : describeNode(*removed);
    }

    Result<std::vector<Node>> added = itemsArgument(table, args, "items", page, menu->get());
    if (!added) return Reply(added.error());
    std::size_t at = command == "prepend" ? 0 : items.size();
    if (command == "insert") {
      Result<std::uint64_t> index = args.required<std::uint64_t>("position");
      if (!index) return Reply(index.error());
      if (*index > items.size()) {
        return Reply(args.invalid("position", "position " + std::to_string(*index) + " is past the end (" +
                                                  std::to_string(items.size()) + " items)"));
      }
      at = *index;
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), added->begin(), added->end());
    m_book.republish();
    return Json(nullptr);
  }

  if (command == "set_as_app_menu" || command == "set_as_window_menu") {
    Result<Node> menu = nodeArgument(table, args, "rid", page, {MenuKind::Menu}, "a menu");
    if (!menu) return Reply(menu.error());
    std::vector<std::string> labels;
    if (command == "set_as_window_menu") {
      Result<std::string> window = windowArgument(args, m_windows, caller);
      if (!window) return Reply(window.error());
      labels.push_back(std::move(window).value());
    } else {
      // Linux has no menu of the application apart from its windows': every
      // window of the run shows it.
      labels = m_windows.windowLabels();
    }
    for (const std::string& label : labels) {
      if (Result<void> set = m_book.setWindowMenu(label, *menu); !set) return Reply(set.error());
    }
    return Json(nullptr);
  }

  if (command == "text" || command == "set_text" || command == "is_enabled" || command == "set_enabled") {
    Result<Node> item = nodeArgument(table, args, "rid", page, kItems, "a menu item or submenu");
    if (!item) return Reply(item.error());
    if (command == "text") return Json((*item)->text);
    if (command == "is_enabled") return Json((*item)->enabled);
    if (command == "set_text") {
      Result<std::string> text = args.required<std::string>("text");
      if (!text) return Reply(text.error());
      (*item)->text = std::move(text).value();
    } else {
      Result<bool> enabled = args.required<bool>("enabled");
      if (!enabled) return Reply(enabled.error());
      (*item)->enabled = *enabled;
    }
    m_book.republish();
    return Json(nullptr);
  }
  if (command == "set_accelerator") {
    Result<Node> item = nodeArgument(table, args, "rid", page, {MenuKind::Plain, MenuKind::Check, MenuKind::Icon},
                                     "a plain, check or icon item");
    if (!item) return Reply(item.error());
    Result<std::optional<Accelerator>> accelerator = acceleratorArgument(args);
    if (!accelerator) return Reply(accelerator.error());
    (*item)->accelerator = std::move(accelerator).value();
    m_book.republish();
    return Json(nullptr);
  }
  if (command == "is_checked" || command == "set_checked") {
    Result<Node> item = nodeArgument(table, args, "rid", page, {MenuKind::Check}, "a check item");
    if (!item) return Reply(item.error());
    if (command == "is_checked") return Json((*item)->checked);
    Result<bool> checked = args.required<bool>("checked");
    if (!checked) return Reply(checked.error());
    (*item)->checked = *checked;
    m_book.republish();
    return Json(nullptr);
  }
  if (command == "set_icon") {
    Result<Node> item = nodeArgument(table, args, "rid", page, {MenuKind::Icon}, "an icon item");
    if (!item) return Reply(item.error());
    Result<std::shared_ptr<const Image>> icon = optionalImageArgument(table, args, "icon", page);
    if (!icon) return Reply(icon.error());
    (*item)->icon = std::move(icon).value();
    m_book.republish();
    return Json(nullptr);
  }
  return std::nullopt;
}

}  // namespace wshell
