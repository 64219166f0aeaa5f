// The menu commands: items made, read, changed and shown, one table entry
// per command.
#include "shell/core/families/menu_family.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/family_args.h"

namespace wshell {

namespace {

using Node = std::shared_ptr<MenuNode>;

// Submenu stands in both lists, because it holds items and is itself an item. Menu is left out of
// kItems, so a top-level menu cannot be put inside another one.
constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
constexpr std::initializer_list<MenuKind> kItems = {MenuKind::Submenu, MenuKind::Plain, MenuKind::Check,
                                                    MenuKind::Icon, MenuKind::Predefined};

// Joins the names in the order written here, skipping the separator while the list is still empty:
// "Menu, Submenu, MenuItem, Check, Icon, Predefined". newNode() quotes it when it refuses a kind.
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
  // The table also holds trays and images, for which the cast gives null. The null test has to
  // come before node->kind is read.
  Node node = std::dynamic_pointer_cast<MenuNode>(found);
  if (!node || std::find(kinds.begin(), kinds.end(), node->kind) == kinds.end()) {
    return args.invalid(key, "resource id " + std::to_string(id) + " is not " + std::string(what));
  }
  return node;
}

Result<Node> nodeArgument(const ResourceTable& table, const CommandArgs& args, std::string_view key, PageId page,
                          std::initializer_list<MenuKind> kinds, std::string_view what) {
  const std::uint64_t id = TRY(args.required<std::uint64_t>(key));
  return nodeWithId(table, args, key, page, id, kinds, what);
}

// The items under `key`, each checked to fit into `container` (if any).
Result<std::vector<Node>> itemsArgument(const ResourceTable& table, const CommandArgs& args, std::string_view key,
                                        PageId page, const MenuNode* container) {
  // Ids are resolved in the order given and the first bad one ends the call, so the caller gets
  // either the whole list or an error. Duplicates are not filtered: the same id twice yields the
  // same node twice.
  const std::vector<std::uint64_t> ids = TRY(requiredIds(args, key));
  std::vector<Node> items;
  for (std::uint64_t id : ids) {
    Node item = TRY(nodeWithId(table, args, key, page, id, kItems, "a menu item or submenu"));
    // A submenu inside itself would be a menu without end.
    if (container != nullptr && item->reaches(*container)) {
      return args.invalid(key, "resource id " + std::to_string(id) + " would contain itself");
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Gives an error when the text does not parse, an unset value when the argument is absent, and the
// parsed accelerator otherwise. set_accelerator relies on the unset value to clear an accelerator.
Result<std::optional<Accelerator>> acceleratorArgument(const CommandArgs& args) {
  const std::optional<std::string> text = TRY(args.optional<std::string>("accelerator"));
  if (!text) return std::optional<Accelerator>{};
  Result<Accelerator> parsed = parseAccelerator(*text);
  if (!parsed) return args.invalid("accelerator", parsed.error().message);
  return std::optional<Accelerator>(std::move(parsed).value());
}

// The window labelled by the optional `window`, else the caller's own.
Result<std::string> windowArgument(const CommandArgs& args, NativeWindows& windows, const Caller& caller) {
  std::string wanted = TRY(args.optional<std::string>("window")).value_or(caller.windowLabel);
  if (windows.window(wanted) == nullptr) return args.invalid("window", "no window labelled `" + wanted + "`");
  return wanted;
}

// An absent position is not an error: popup then hands the platform an unset one. A present value
// must be an object with integer x and y, so {x: 10, y: 20} is taken, while an x of 10.5 or a
// missing y is refused.
Result<std::optional<PhysicalPosition>> positionArgument(const CommandArgs& args, std::string_view key) {
  const std::optional<Json> value = TRY(args.optional<Json>(key));
  if (!value) return std::optional<PhysicalPosition>{};
  const Json& at = *value;
  // The order of the tests matters: indexing a const Json by a key it lacks is undefined, so
  // contains() must hold before at[name] is evaluated.
  const auto coordinate = [&](const char* name) {
    return at.is_object() && at.contains(name) && at[name].is_number_integer();
  };
  if (!coordinate("x") || !coordinate("y")) return args.invalid(key, invalidType(at, "a position {x, y}"));
  return std::optional<PhysicalPosition>(
      PhysicalPosition{static_cast<std::int32_t>(at["x"].get<std::int64_t>()),
                       static_cast<std::int32_t>(at["y"].get<std::int64_t>())});
}

// Builds the node without adding it to the table; the "new" command passes it to MenuBook::add()
// afterwards, so a refusal midway leaves nothing behind. The checked, accelerator and icon
// arguments are parsed for each kind and then kept only where the kind uses them, which means a
// malformed accelerator is refused even for a submenu.
Result<Node> newNode(const ResourceTable& table, const CommandArgs& args, PageId page) {
  const std::string kindName = TRY(args.required<std::string>("kind"));
  std::optional<MenuKind> kind = menuKindNamed(kindName);
  if (!kind) return args.invalid("kind", "unknown kind `" + kindName + "`, expected one of " + kindList());

  auto node = std::make_shared<MenuNode>();
  node->kind = *kind;
  if (*kind == MenuKind::Predefined) {
    const std::string itemName = TRY(args.required<std::string>("item"));
    std::optional<PredefinedItem> item = predefinedNamed(itemName);
    if (!item) return args.invalid("item", "unknown predefined item `" + itemName + "`");
    node->predefined = *item;
    // The default text goes in first so that a text argument, read below, can replace it.
    node->text = predefinedText(*item);
  }
  // An empty id is a placeholder: MenuBook::add() replaces it with the rid in decimal, which is
  // not known yet.
  node->id = TRY(args.optional<std::string>("id")).value_or("");
  std::optional<std::string> text = TRY(args.optional<std::string>("text"));
  if (text && *kind != MenuKind::Menu) node->text = std::move(*text);
  node->enabled = TRY(args.optional<bool>("enabled")).value_or(true);
  const std::optional<bool> checked = TRY(args.optional<bool>("checked"));
  node->checked = *kind == MenuKind::Check && checked.value_or(false);
  std::optional<Accelerator> accelerator = TRY(acceleratorArgument(args));
  if (*kind == MenuKind::Plain || *kind == MenuKind::Check || *kind == MenuKind::Icon) node->accelerator = std::move(accelerator);
  std::shared_ptr<const Image> icon = TRY(optionalImageArgument(table, args, "icon", page));
  if (*kind == MenuKind::Icon) node->icon = std::move(icon);
  std::optional<Json> list = TRY(args.optional<Json>("items"));
  if (node->holdsItems() && list) {
    // Each key is read once: the list read above is read again as ids.
    Json held{{"items", std::move(*list)}};
    // No container is passed, because nothing can hold the new node yet and so no item can lead
    // back to it.
    node->items = TRY(itemsArgument(table, CommandArgs("new", held), "items", page, nullptr));
  }
  return node;
}

// Searches depth first in display order: an item is compared before its own children, so with
// duplicate ids the first one met from the top wins. The menu passed in is not compared itself.
// The result is a bare pointer into the tree, valid only while something holds that node.
const MenuNode* findById(const MenuNode& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item.get();
    if (item->kind == MenuKind::Submenu) {
      if (const MenuNode* found = findById(*item, id)) return found;
    }
  }
  return nullptr;
}

// What every menu command is handed: the book of menus and trays, the
// run's windows, the caller and its arguments.
struct MenuCall {
  MenuBook& book;
  NativeWindows& windows;
  const Caller& caller;
  const CommandArgs& args;

  ResourceTable& table() const { return book.table(); }
  PageId page() const { return caller.page; }
};

Result<Node> node(const MenuCall& call, std::initializer_list<MenuKind> kinds, std::string_view what,
                  std::string_view key = "rid") {
  return nodeArgument(call.table(), call.args, key, call.page(), kinds, what);
}
Result<Node> container(const MenuCall& call) { return node(call, kContainers, "a menu or submenu"); }
Result<Node> item(const MenuCall& call) { return node(call, kItems, "a menu item or submenu"); }

// A menu shown somewhere changed: every place that shows it shows it anew.
Reply republished(const MenuCall& call) {
  call.book.republish();
  return Json(nullptr);
}

enum class Where { Front, Back, At };

// One body for append, prepend and insert, with the place chosen at compile time. Everything that
// can be refused is read before the insertion, so a bad argument leaves the menu as it was.
template <Where where>
Reply addItems(MenuCall& call) {
  const Node menu = TRY(container(call));
  auto& items = menu->items;
  // Passing the menu as container turns on the check against cycles, on which the recursive walks
  // in reaches(), findById() and collectView() depend to end.
  const std::vector<Node> added = TRY(itemsArgument(call.table(), call.args, "items", call.page(), menu.get()));
  // With three items Front gives 0 and Back gives 3. The whole batch goes in at that place in its
  // given order: prepending a, b to c yields a, b, c.
  std::size_t at = where == Where::Front ? 0 : items.size();
  if constexpr (where == Where::At) {
    const std::uint64_t index = TRY(call.args.required<std::uint64_t>("position"));
    // The position may equal the size, which appends: with three items 0 to 3 are accepted and 4
    // is refused.
    if (index > items.size()) {
      return call.args.invalid("position", "position " + std::to_string(index) + " is past the end (" +
                                               std::to_string(items.size()) + " items)");
    }
    at = index;
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  return republished(call);
}

// Puts `menu` on the windows labelled `labels`, in order.
Reply setWindowMenus(MenuCall& call, const Node& menu, const std::vector<std::string>& labels) {
  // The first failure ends the loop with its error; windows handled before it keep the new menu.
  for (const std::string& label : labels) TRY(call.book.setWindowMenu(label, menu));
  return Json(nullptr);
}

// The menu of the application's own defaults: File, Edit, Window, Help.
Node defaultMenu(MenuCall& call) {
  // Items are arguments, so they are built and added before the menu that holds them. Each node
  // goes through the book and gets its own rid and id, which lets a page fetch and change the
  // parts later.
  const auto make = [&](MenuKind kind, std::string text, std::vector<Node> items = {}) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    made->text = std::move(text);
    made->items = std::move(items);
    return call.book.add(call.caller, std::move(made));
  };
  const auto predefined = [&](PredefinedItem which) {
    Node made = make(MenuKind::Predefined, std::string(predefinedText(which)));
    made->predefined = which;
    return made;
  };
  using P = PredefinedItem;
  return make(MenuKind::Menu, "",
              {make(MenuKind::Submenu, "File", {predefined(P::CloseWindow), predefined(P::Quit)}),
               make(MenuKind::Submenu, "Edit",
                    {predefined(P::Undo), predefined(P::Redo), predefined(P::Separator), predefined(P::Cut),
                     predefined(P::Copy), predefined(P::Paste), predefined(P::Separator), predefined(P::SelectAll)}),
               make(MenuKind::Submenu, "Window", {predefined(P::Minimize), predefined(P::Maximize)}),
               make(MenuKind::Submenu, "Help", {predefined(P::About)})});
}

// The handlers that change a node resolve it first, then read the new value, store it and
// republish. TRY returns early on an error, so a refused argument leaves the node unchanged and
// nothing is republished.
constexpr CommandEntry<MenuCall> kMenuCommands[] = {
    {"new",
     [](MenuCall& call) -> Reply {
       Node made = TRY(newNode(call.table(), call.args, call.page()));
       return describeNode(*call.book.add(call.caller, std::move(made)));
     }},
    {"append", addItems<Where::Back>},
    {"prepend", addItems<Where::Front>},
    {"insert", addItems<Where::At>},
    {"remove",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(container(call));
       auto& items = menu->items;
       const Node removed = TRY(node(call, kItems, "a menu item or submenu", "item"));
       // Compares node pointers among the direct children only: an item inside a nested submenu is
       // not found, and of an item listed twice the first entry goes.
       const auto position = std::find(items.begin(), items.end(), removed);
       if (position == items.end()) {
         return call.args.invalid("item", "resource id " + std::to_string(removed->rid) + " is not in this menu");
       }
       items.erase(position);
       return republished(call);
     }},
    {"remove_at",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(container(call));
       auto& items = menu->items;
       const std::uint64_t index = TRY(call.args.required<std::uint64_t>("position"));
       // Unlike insert, the size itself is refused: with three items only 0 to 2 name an item.
       if (index >= items.size()) {
         return call.args.invalid("position", "no item at position " + std::to_string(index) + " of " +
                                                  std::to_string(items.size()));
       }
       const auto position = items.begin() + static_cast<std::ptrdiff_t>(index);
       // This copy keeps the node alive, because erase() may drop the last other reference and the
       // node is still described afterwards.
       const Node removed = *position;
       items.erase(position);
       call.book.republish();
       return describeNode(*removed);
     }},
    {"items",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(container(call));
       Json list = Json::array();
       for (const auto& entry : menu->items) list.push_back(describeNode(*entry));
       return list;
     }},
    {"get",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(container(call));
       const std::string id = TRY(call.args.required<std::string>("id"));
       const MenuNode* found = findById(*menu, id);
       return found == nullptr ? Json(nullptr) : describeNode(*found);
     }},
    {"popup",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(container(call));
       const std::string window = TRY(windowArgument(call.args, call.windows, call.caller));
       const std::optional<PhysicalPosition> at = TRY(positionArgument(call.args, "at"));
       // The popup gets a snapshot. republish() covers window menus and trays only, so it does not
       // push later changes to an open popup.
       TRY(call.book.native().popup(window, viewOf(*menu), at));
       return Json(nullptr);
     }},
    {"create_default", [](MenuCall& call) -> Reply { return describeNode(*defaultMenu(call)); }},
    {"set_as_app_menu",
     [](MenuCall& call) -> Reply {
       // A menu bar has to be a top-level menu; a submenu is refused here although container()
       // would take it.
       const Node menu = TRY(node(call, {MenuKind::Menu}, "a menu"));
       // Linux has no menu of the application apart from its windows': every
       // window of the run shows it.
       return setWindowMenus(call, menu, call.windows.windowLabels());
     }},
    {"set_as_window_menu",
     [](MenuCall& call) -> Reply {
       const Node menu = TRY(node(call, {MenuKind::Menu}, "a menu"));
       std::string window = TRY(windowArgument(call.args, call.windows, call.caller));
       return setWindowMenus(call, menu, {std::move(window)});
     }},
    {"text", [](MenuCall& call) -> Reply { return Json(TRY(item(call))->text); }},
    {"set_text",
     [](MenuCall& call) -> Reply {
       const Node changed = TRY(item(call));
       changed->text = TRY(call.args.required<std::string>("text"));
       return republished(call);
     }},
    {"is_enabled", [](MenuCall& call) -> Reply { return Json(TRY(item(call))->enabled); }},
    {"set_enabled",
     [](MenuCall& call) -> Reply {
       const Node changed = TRY(item(call));
       changed->enabled = TRY(call.args.required<bool>("enabled"));
       return republished(call);
     }},
    {"set_accelerator",
     [](MenuCall& call) -> Reply {
       const Node changed =
           TRY(node(call, {MenuKind::Plain, MenuKind::Check, MenuKind::Icon}, "a plain, check or icon item"));
       // An absent accelerator comes back unset and clears the current one.
       changed->accelerator = TRY(acceleratorArgument(call.args));
       return republished(call);
     }},
    // Commands of another desktop system's application menu; nothing here has one.
    {"set_as_windows_menu_for_nsapp", [](MenuCall&) -> Reply { return Json(nullptr); }},
    {"set_as_help_menu_for_nsapp", [](MenuCall&) -> Reply { return Json(nullptr); }},
    {"is_checked", [](MenuCall& call) -> Reply { return Json(TRY(node(call, {MenuKind::Check}, "a check item"))->checked); }},
    {"set_checked",
     [](MenuCall& call) -> Reply {
       const Node changed = TRY(node(call, {MenuKind::Check}, "a check item"));
       changed->checked = TRY(call.args.required<bool>("checked"));
       return republished(call);
     }},
    {"set_icon",
     [](MenuCall& call) -> Reply {
       const Node changed = TRY(node(call, {MenuKind::Icon}, "an icon item"));
       changed->icon = TRY(optionalImageArgument(call.table(), call.args, "icon", call.page()));
       return republished(call);
     }},
};
static_assert(answersExactly(kMenuCommands, MenuFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

std::optional<Reply> MenuFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  // args and call live on this stack frame and the handlers see them by reference, so a handler
  // must not keep either beyond its return.
  MenuCall call{m_book, m_windows, caller, args};
  return runCommand(kMenuCommands, command, call);
}

}  // namespace wshell
