// The tray commands (see menu_family.h). A tray is shown once it is made and
// again after each change; it goes when its last reference goes
// (resources|close, remove_by_id, or its page going).
#include <utility>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/menu_family.h"

namespace wshell {

namespace {

// The optional counterpart of resourceArgument. A missing `menu` succeeds with a null pointer,
// which means no menu, while an id that is given must name something usable.
Result<std::shared_ptr<MenuNode>> menuArgument(const ResourceTable& table, const CommandArgs& args, PageId page) {
  const std::optional<std::uint64_t> id = TRY(args.optional<std::uint64_t>("menu"));
  if (!id) return std::shared_ptr<MenuNode>{};
  std::shared_ptr<Resource> found = table.find(page, *id);
  if (!found) return args.invalid("menu", "unknown resource id " + std::to_string(*id));
  std::shared_ptr<MenuNode> menu = std::dynamic_pointer_cast<MenuNode>(found);
  // The cast gives null for a resource of another type, such as an image; a MenuNode that cannot
  // hold items, such as a single entry, is refused with the same message.
  if (!menu || !menu->holdsItems()) {
    return args.invalid("menu", "resource id " + std::to_string(*id) + " is not a menu or submenu");
  }
  return menu;
}

// A missing text and an empty one are the same to the callers, so leaving out `title` in set_title
// clears the title.
Result<std::string> optionalText(const CommandArgs& args, std::string_view key) {
  return TRY(args.optional<std::string>(key)).value_or("");
}

// What every tray command is handed.
struct TrayCall {
  MenuBook& book;
  const Caller& caller;
  const CommandArgs& args;

  // The table is the menu book's own, so images, menus and trays named in one command are all
  // looked up in the same place.
  ResourceTable& table() const { return book.table(); }
  PageId page() const { return caller.page; }
};

Result<std::shared_ptr<Tray>> trayArgument(const TrayCall& call) {
  return resourceArgument<Tray>(call.table(), call.args, "rid", call.page(), "a tray icon");
}

// A tray icon of the caller's changed as `change` says; shown anew.
template <class Change>
Reply changeTray(TrayCall& call, Change change) {
  // This reference keeps the tray alive until the command is done, even if its table entry goes
  // meanwhile.
  const std::shared_ptr<Tray> tray = TRY(trayArgument(call));
  // A failed change returns here, before the tray is shown again. The changes below read their
  // argument before they assign, so a refused argument leaves the tray as it was.
  TRY(change(*tray));
  TRY(tray->show());
  return Json(nullptr);
}

// The pointer to member picks the field, so set_visible and set_show_menu_on_left_click share this
// code. Unlike a text, the flag is required: leaving it out is an error and not false.
Reply trayFlag(TrayCall& call, std::string_view key, bool Tray::*flag) {
  return changeTray(call, [&](Tray& tray) -> Result<void> {
    tray.*flag = TRY(call.args.required<bool>(key));
    return {};
  });
}

Reply trayText(TrayCall& call, std::string_view key, std::string Tray::*text) {
  return changeTray(call, [&](Tray& tray) -> Result<void> {
    tray.*text = TRY(optionalText(call.args, key));
    return {};
  });
}

// Known, and nothing to do: the icon travels to the tray host as pixels,
// never through a file, and template icons belong to another desktop system.
Reply acceptedForTray(TrayCall& call) {
  // The `rid` is still checked, so an unknown id is refused; the other arguments are not read.
  TRY(trayArgument(call));
  return Json(nullptr);
}

constexpr CommandEntry<TrayCall> kTrayCommands[] = {
    {"new",
     [](TrayCall& call) -> Reply {
       // The tray is filled in completely before it is handed to the book. An argument refused on
       // the way returns early, and the unfinished tray is dropped without having been registered.
       auto tray = std::make_shared<Tray>(call.book.native());
       tray->id = TRY(call.args.optional<std::string>("id")).value_or("");
       tray->icon = TRY(optionalImageArgument(call.table(), call.args, "icon", call.page()));
       tray->menu = TRY(menuArgument(call.table(), call.args, call.page()));
       tray->tooltip = TRY(optionalText(call.args, "tooltip"));
       tray->title = TRY(optionalText(call.args, "title"));
       // A tray opens its menu on a left click unless the page says otherwise.
       tray->menuOnLeftClick = TRY(call.args.optional<bool>("menuOnLeftClick")).value_or(true);
       // The reply carries two names for the tray: `rid`, the number that the set_ commands take,
       // and `id`, the page's own text for get_by_id and remove_by_id, empty if none was given.
       const ResourceId rid = TRY(call.book.addTray(call.caller, tray));
       return Json{{"rid", rid}, {"id", tray->id}};
     }},
    {"get_by_id",
     [](TrayCall& call) -> Reply {
       const std::shared_ptr<Tray> tray = call.book.trayOf(call.page(), TRY(call.args.required<std::string>("id")));
       // No such tray is an ordinary answer here, null instead of an error.
       return tray ? Json(tray->key()) : Json(nullptr);
     }},
    {"remove_by_id",
     [](TrayCall& call) -> Reply {
       const std::shared_ptr<Tray> tray = call.book.trayOf(call.page(), TRY(call.args.required<std::string>("id")));
       // Closing drops the table's reference; the local one holds the tray until this handler
       // returns. The reply tells whether a tray was found.
       if (tray) call.table().close(call.page(), tray->key());
       return Json(tray != nullptr);
     }},
    {"set_icon",
     [](TrayCall& call) -> Reply {
       return changeTray(call, [&](Tray& tray) -> Result<void> {
         tray.icon = TRY(optionalImageArgument(call.table(), call.args, "icon", call.page()));
         return {};
       });
     }},
    {"set_menu",
     [](TrayCall& call) -> Reply {
       return changeTray(call, [&](Tray& tray) -> Result<void> {
         // Leaving out `menu` gives a null pointer, which takes the present menu off the tray.
         tray.menu = TRY(menuArgument(call.table(), call.args, call.page()));
         return {};
       });
     }},
    {"set_tooltip", [](TrayCall& call) -> Reply { return trayText(call, "tooltip", &Tray::tooltip); }},
    {"set_title", [](TrayCall& call) -> Reply { return trayText(call, "title", &Tray::title); }},
    {"set_visible", [](TrayCall& call) -> Reply { return trayFlag(call, "visible", &Tray::visible); }},
    {"set_temp_dir_path", acceptedForTray},
    {"set_icon_as_template", acceptedForTray},
    {"set_show_menu_on_left_click",
     [](TrayCall& call) -> Reply { return trayFlag(call, "onLeft", &Tray::menuOnLeftClick); }},
};
static_assert(answersExactly(kTrayCommands, TrayFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

// `call` borrows `args` and `caller`, and the lambdas given to changeTray borrow `call`. This
// holds because changeTray runs them at once and does not keep them.
std::optional<Reply> TrayFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  TrayCall call{m_book, caller, args};
  return runCommand(kTrayCommands, command, call);
}

}  // namespace wshell
