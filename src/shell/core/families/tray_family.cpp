// The tray commands (see menu_family.h). A tray is shown once it is made and
// again after each change; it goes when its last reference goes
// (resources|close, remove_by_id, or its page going).
#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/menu_family.h"

namespace wshell {

namespace {

Result<std::shared_ptr<MenuNode>> menuArgument(const ResourceTable& table, const CommandArgs& args, PageId page) {
  Result<std::optional<std::uint64_t>> id = args.optional<std::uint64_t>("menu");
  if (!id) return id.error();
  if (!*id) return std::shared_ptr<MenuNode>{};
  std::shared_ptr<Resource> found = table.find(page, **id);
  if (!found) return args.invalid("menu", "unknown resource id " + std::to_string(**id));
  std::shared_ptr<MenuNode> menu = std::dynamic_pointer_cast<MenuNode>(found);
  if (!menu || !menu->holdsItems()) {
    return args.invalid("menu", "resource id " + std::to_string(**id) + " is not a menu or submenu");
  }
  return menu;
}

Result<std::string> optionalText(const CommandArgs& args, std::string_view key) {
  Result<std::optional<std::string>> text = args.optional<std::string>(key);
  if (!text) return text.error();
  return text->value_or("");
}

}  // namespace

std::optional<Reply> TrayFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  ResourceTable& table = m_book.table();
  const PageId page = caller.pageId;

  if (command == "new") {
    auto tray = std::make_shared<Tray>(m_book.native());
    Result<std::optional<std::string>> id = args.optional<std::string>("id");
    if (!id) return Reply(id.error());
    tray->id = id->value_or("");
    Result<std::shared_ptr<const Image>> icon = optionalImageArgument(table, args, "icon", page);
    if (!icon) return Reply(icon.error());
    tray->icon = std::move(icon).value();
    Result<std::shared_ptr<MenuNode>> menu = menuArgument(table, args, page);
    if (!menu) return Reply(menu.error());
    tray->menu = std::move(menu).value();
    Result<std::string> tooltip = optionalText(args, "tooltip");
    if (!tooltip) return Reply(tooltip.error());
    tray->tooltip = std::move(tooltip).value();
    Result<std::string> title = optionalText(args, "title");
    if (!title) return Reply(title.error());
    tray->title = std::move(title).value();
    Result<std::optional<bool>> onLeft = args.optional<bool>("menuOnLeftClick");
    if (!onLeft) return Reply(onLeft.error());
    tray->menuOnLeftClick = onLeft->value_or(true);
    Result<ResourceId> rid = m_book.addTray(caller, tray);
    if (!rid) return Reply(rid.error());
    return Json{{"rid", *rid}, {"id", tray->id}};
  }
  if (command == "get_by_id" || command == "remove_by_id") {
    Result<std::string> id = args.required<std::string>("id");
    if (!id) return Reply(id.error());
    std::shared_ptr<Tray> tray = m_book.trayOf(page, *id);
    if (command == "get_by_id") return tray ? Json(tray->key()) : Json(nullptr);
    if (tray) table.close(page, tray->key());
    return Json(tray != nullptr);
  }

  const bool known = command == "set_icon" || command == "set_menu" || command == "set_tooltip" ||
                     command == "set_title" || command == "set_visible" || command == "set_temp_dir_path" ||
                     command == "set_icon_as_template" || command == "set_show_menu_on_left_click";
  if (!known) return std::nullopt;
  Result<std::shared_ptr<Tray>> found = resourceArgument<Tray>(table, args, "rid", page, "a tray icon");
  if (!found) return Reply(found.error());
  Tray& tray = **found;

  if (command == "set_temp_dir_path" || command == "set_icon_as_template") {
    // The icon travels to the tray host as pixels, never through a file,
    // and template icons belong to another desktop system: nothing to do.
    return Json(nullptr);
  }
  if (command == "set_icon") {
    Result<std::shared_ptr<const Image>> icon = optionalImageArgument(table, args, "icon", page);
    if (!icon) return Reply(icon.error());
    tray.icon = std::move(icon).value();
  } else if (command == "set_menu") {
    Result<std::shared_ptr<MenuNode>> menu = menuArgument(table, args, page);
    if (!menu) return Reply(menu.error());
    tray.menu = std::move(menu).value();
  } else if (command == "set_tooltip" || command == "set_title") {
    Result<std::string> text = optionalText(args, command == "set_tooltip" ? "tooltip" : "title");
    if (!text) return Reply(text.error());
    (command == "set_tooltip" ? tray.tooltip : tray.title) = std::move(text).value();
  } else {
    const std::string_view key = command == "set_visible" ? "visible" : "onLeft";
    Result<bool> flag = args.required<bool>(key);
    if (!flag) return Reply(flag.error());
    (command == "set_visible" ? tray.visible : tray.menuOnLeftClick) = *flag;
  }
  if (Result<void> shown = tray.show(); !shown) return Reply(shown.error());
  return Json(nullptr);
}

}  // namespace wshell
