// Menus and tray icons without a window: what the menu and tray commands
// keep, what they show through the platform, their refusals, which page an
// activation or a click reaches, and what the menus' core (menus_base.h)
// makes of a chosen item and a tray click.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/core/families/builtin_families.h"
#include "shell/core/menus_base.h"
#include "unit/loop_turns.h"
#include "support/quiet_host.h"

namespace {

using wshell::Caller;
using wshell::Json;
using wshell::MenuKind;
using wshell::MenuView;
using wshell::TrayView;

// A window with fixed or empty answers that ignores every change made to it. The menu tests need a
// window that can be found by label, not one that behaves like a real one.
struct NoWindow final : wshell::NativeWindow {
  double scaleFactor() const override { return 1; }
  wshell::PhysicalPosition innerPosition() const override { return {}; }
  wshell::PhysicalPosition outerPosition() const override { return {}; }
  wshell::PhysicalSize innerSize() const override { return {}; }
  wshell::PhysicalSize outerSize() const override { return {}; }
  bool flag(wshell::WindowFlag) const override { return false; }
  std::string title() const override { return {}; }
  wshell::Result<void> setTitle(std::string_view) override { return {}; }
  std::optional<wshell::Monitor> currentMonitor() const override { return std::nullopt; }
  wshell::Theme theme() const override { return wshell::Theme::Light; }
  void setMaximized(bool) override {}
};

// One window, "main".
struct OneWindow final : wshell::NativeWindows {
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  // The pointer leads into this object, so it lasts no longer than the OneWindow itself. A label
  // other than "main" gives null, which is how a missing window looks to the caller.
  wshell::NativeWindow* window(std::string_view label) override { return label == "main" ? &main : nullptr; }
  std::vector<std::string> webviewLabels() const override { return {"main"}; }
  wshell::NativeWebview* webview(std::string_view) override { return nullptr; }
  std::vector<wshell::Monitor> monitors() const override { return {}; }
  std::optional<wshell::Monitor> primaryMonitor() const override { return std::nullopt; }
  wshell::Result<wshell::PhysicalPosition> cursorPosition() const override { return wshell::PhysicalPosition{}; }
  NoWindow main;
};

// The host as the runtime is to the menus: activations and clicks go on to
// the families, each noted in `log` as it comes.
struct MenuHost final : unittest::QuietHost {
  // The note goes into the log before the item is passed on, so whatever the families cause in
  // turn comes after it. An activation is noted even when no families are attached.
  void menuActivated(wshell::MenuKey item) override {
    log.push_back("activated " + std::to_string(item));
    if (families != nullptr) families->menuActivated(item);
  }
  void trayClicked(const wshell::TrayClick& click) override {
    log.push_back("clicked " + std::to_string(click.tray));
    if (families != nullptr) families->trayClicked(click);
  }

  std::vector<std::string> log;
  // Not owned. The fixture points it at its own families. A host made on its own leaves it null
  // and then only logs.
  wshell::BuiltinFamilies* families = nullptr;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an action is added. The "?" is reached only by a value that none of the cases names.
const char* nameOf(wshell::WindowAction action) {
  using enum wshell::WindowAction;
  switch (action) {
    case Copy: return "Copy";
    case Cut: return "Cut";
    case Paste: return "Paste";
    case SelectAll: return "SelectAll";
    case Undo: return "Undo";
    case Redo: return "Redo";
    case Minimize: return "Minimize";
    case ToggleMaximize: return "ToggleMaximize";
    case Close: return "Close";
    case About: return "About";
  }
  return "?";
}

// A backend's half of the menus: what the core asked it to show, and what it
// carried out (into the host's log, so that the order shows).
struct ShownMenus final : wshell::MenusBase {
  // The host must outlive this object, because `log` is a reference into it.
  explicit ShownMenus(MenuHost& host) : MenusBase(host), log(host.log) {}

  std::vector<std::string> windowLabelsImpl() const override { return labels; }
  wshell::Result<void> setWindowMenuImpl(std::string_view, const MenuView* menu) override {
    // A null menu means that the window's bar is taken away, and it empties the optional.
    // Otherwise the view is copied, so a test can look at it after the call that passed the
    // pointer has returned.
    windowMenu = menu ? std::optional<MenuView>(*menu) : std::nullopt;
    return {};
  }
  wshell::Result<void> popupImpl(std::string_view, const MenuView& menu,
                                 std::optional<wshell::PhysicalPosition> at) override {
    // Popups add up and are not replaced, so a test can count them as well as read the position
    // each was asked for.
    popups.emplace_back(menu, at);
    return {};
  }
  // The refusal comes before the map is touched, so a failed call leaves no entry. On success the
  // whole view replaces the earlier one, and a test therefore reads the state last sent for that
  // key. The key is the tray's resource id, as the tests' lookups by `rid` show.
  wshell::Result<void> setTrayImpl(wshell::MenuKey tray, const TrayView& view) override {
    if (!trayHost) return wshell::fail("cannot show a tray icon: no tray host on the session bus");
    trays[tray] = view;
    return {};
  }
  void removeTrayImpl(wshell::MenuKey tray) override { trays.erase(tray); }
  // Writes one line such as "menu of 3 at 5,6: Open", naming the tray, the position and the text
  // of the first item. A menu without items leaves nothing after the colon; the check keeps
  // items[0] from being read on an empty list.
  void trayMenuImpl(wshell::MenuKey tray, const MenuView& menu, wshell::PhysicalPosition at) override {
    log.push_back("menu of " + std::to_string(tray) + " at " + std::to_string(at.x) + "," + std::to_string(at.y) +
                  ": " + (menu.items.empty() ? std::string() : menu.items[0].text));
  }
  // Notes the action and the window it was aimed at, for example "Close main". Quit shows up here
  // as one such line for each window.
  void runImpl(wshell::WindowAction action, std::string_view label) override {
    log.push_back(std::string(nameOf(action)) + " " + std::string(label));
  }

  // The host's own log, not a copy. What the core reports to the host and what it asks of the
  // backend land in one list, and that is what lets a test check which came first.
  std::vector<std::string>& log;
  // The windows that the menus' core believes exist, kept apart from OneWindow's list. Tests
  // change it to add or remove windows. The order counts: an action without a label goes to the
  // first entry.
  std::vector<std::string> labels{"main"};
  // Set to false, it makes each attempt to show or update a tray fail, as on a desktop with
  // nowhere to put the icon.
  bool trayHost = true;
  std::optional<MenuView> windowMenu;
  std::vector<std::pair<MenuView, std::optional<wshell::PhysicalPosition>>> popups;
  std::map<wshell::MenuKey, TrayView> trays;
};

struct Pushed {
  wshell::PageId page;
  std::string event;
  Json payload;
};

// Keeps one entry for each delivery to a page, with copies of the event's name and payload. The
// listeners are ignored, so the tests check which page is reached and not which handler.
struct RecordingSink final : wshell::EventSink {
  void deliver(wshell::PageId page, const wshell::EmittedEvent& event,
               std::span<const wshell::ListenerRef>) override {
    pushed.push_back(Pushed{page, event.name, event.payload});
  }
  std::vector<Pushed> pushed;
};

struct NoFolders final : wshell::KnownFolders {
  std::optional<std::string> find(wshell::UserFolder) const override { return std::nullopt; }
};

// Refuses every encoded image, so no test here can come to depend on a real decoder.
struct NoDecoder final : wshell::ImageDecoder {
  wshell::Result<wshell::Image> decode(std::span<const std::uint8_t>, wshell::ImageFormat) const override {
    return wshell::fail("no decoder");
  }
};

class MenuFamilyTest : public ::testing::Test {
 protected:
  // The body runs once all members are built, so `builtins` exists by the time the host is given
  // its address.
  MenuFamilyTest() { host.families = &builtins; }

  // This caller and the next have the same labels and differ only in the page number. A test that
  // keeps them apart therefore shows that resources and events go by page, not by window label.
  const Caller page{"main", "main", 1};
  const Caller otherPage{"main", "main", 2};

  // The reply, or "error: " and the failure text.
  Json call(std::string_view command, Json args, const Caller& caller) {
    // "menu|new" splits at index 4 into the family "menu" and the command "new". Without a bar,
    // find gives npos, and both parts become the whole string, since npos + 1 wraps round to 0.
    const auto bar = command.find('|');
    const std::string_view family = command.substr(0, bar);
    for (wshell::CommandFamily* each : builtins.families()) {
      if (each->name() != family) continue;
      // Moving `args` inside the loop is sound because every path after this line returns, so no
      // later round can meet the emptied value.
      auto reply = each->invoke(command.substr(bar + 1), std::move(args), caller);
      // An empty reply means that the family does not know the command, which is different from a
      // command that ran and refused. Both come back as text, so a test can compare a refusal in
      // the same way as a value.
      if (!reply) return "(not found)";
      return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
    }
    return "(no family)";
  }
  Json call(std::string_view command, Json args) { return call(command, std::move(args), page); }
  // Goes straight for the reply's `rid`, so it is only for input that must succeed. Tests of
  // refusals use call() and compare the text.
  std::uint64_t make(Json args, const Caller& caller) { return call("menu|new", std::move(args), caller)["rid"]; }
  std::uint64_t make(Json args) { return make(std::move(args), page); }
  void listen(const Caller& caller, const char* event) {
    // ASSERT_TRUE in a helper returns from the helper only; the test that called it goes on,
    // though it is marked as failed. The handler number is arbitrary, as the sink does not look at
    // it.
    ASSERT_TRUE(call("event|listen", {{"event", event}, {"handler", 7}}, caller).is_number());
  }

  // The order of the members from here on matters. `shown` takes `host`, and `builtins` takes the
  // services above it, so each must be declared after what it uses. Destruction runs in reverse,
  // and `builtins` goes first, while its services still exist.
  OneWindow windows;
  NoFolders folders;
  NoDecoder decoder;
  RecordingSink sink;
  MenuHost host;
  ShownMenus shown{host};
  wshell::BuiltinFamilies builtins{wshell::BuiltinServices{windows, folders, decoder, sink, shown},
                                   wshell::BuiltinSettings{}};
};

// Follows one menu through its life: built from parts, read back, shown as the window's bar,
// changed while shown, and kept by the bar after the page has closed its id.
TEST_F(MenuFamilyTest, BuildsReadsBackAndShowsAWindowMenu) {
  const auto check = make({{"kind", "Check"}, {"id", "wrap"}, {"text", "Wrap lines"}, {"checked", true}});
  const auto copy = make({{"kind", "Predefined"}, {"item", "Copy"}});
  const auto plain = make({{"kind", "MenuItem"}, {"id", "new-order"}, {"text", "New order"},
                           {"accelerator", "CmdOrCtrl+Shift+N"}});
  const auto edit = make({{"kind", "Submenu"}, {"id", "edit"}, {"text", "Edit"}, {"items", {check, copy}}});
  const auto bar = make({{"kind", "Menu"}, {"items", {edit}}});
  // The bar was made with `edit` alone, so after this it holds `edit` at 0 and `plain` at 1. The
  // indexes into the shown menu below rely on that order.
  EXPECT_EQ(call("menu|append", {{"rid", bar}, {"items", {plain}}}), nullptr);

  EXPECT_EQ(call("menu|items", {{"rid", bar}}),
            Json::parse(R"([{"rid": )" + std::to_string(edit) + R"(, "id": "edit", "kind": "Submenu"},
                            {"rid": )" + std::to_string(plain) + R"(, "id": "new-order", "kind": "MenuItem"}])"));
  // get searches the submenus too; the predefined item's id is its rid.
  EXPECT_EQ(call("menu|get", {{"rid", bar}, {"id", "wrap"}})["rid"], check);
  EXPECT_EQ(call("menu|get", {{"rid", bar}, {"id", std::to_string(copy)}})["kind"], "Predefined");
  // An id that is not found is answered with null and is not an error, unlike an unknown resource
  // id.
  EXPECT_EQ(call("menu|get", {{"rid", bar}, {"id", "absent"}}), nullptr);
  // The item was made without a text, so the name comes from its predefined kind.
  EXPECT_EQ(call("menu|text", {{"rid", copy}}), "Copy");

  EXPECT_EQ(call("menu|set_as_window_menu", {{"rid", bar}}), nullptr);
  ASSERT_TRUE(shown.windowMenu);
  ASSERT_EQ(shown.windowMenu->items.size(), 2U);
  // The fields are Ctrl, Shift, Alt, Super and the key. "CmdOrCtrl+Shift+N" therefore sets the
  // first two and leaves "N" as the key.
  EXPECT_EQ(shown.windowMenu->items[1].accelerator, (wshell::Accelerator{true, true, false, false, "N"}));

  // Each change reads back and reaches the bar at once.
  EXPECT_EQ(call("menu|set_text", {{"rid", plain}, {"text", "New sales order"}}), nullptr);
  EXPECT_EQ(call("menu|set_enabled", {{"rid", plain}, {"enabled", false}}), nullptr);
  EXPECT_EQ(call("menu|set_checked", {{"rid", check}, {"checked", false}}), nullptr);
  EXPECT_EQ(call("menu|text", {{"rid", plain}}), "New sales order");
  EXPECT_EQ(call("menu|is_enabled", {{"rid", plain}}), false);
  EXPECT_EQ(call("menu|is_checked", {{"rid", check}}), false);
  // Read after all three changes, so it shows the last view that the backend was given. The check
  // item and Copy sit one level down, inside `edit` at index 0.
  const auto& items = shown.windowMenu->items;
  EXPECT_EQ(items[1].text, "New sales order");
  EXPECT_FALSE(items[1].enabled);
  ASSERT_EQ(items[0].items.size(), 2U);
  EXPECT_FALSE(items[0].items[0].checked);
  EXPECT_EQ(items[0].items[1].predefined, wshell::PredefinedItem::Copy);

  // The bar stays when the page lets go of the menu's id.
  EXPECT_EQ(call("resources|close", {{"rid", bar}}), nullptr);
  // Closing the menu's id did not close the item's, so the page can still change the item, and the
  // change must still find its way to the bar that shows it.
  EXPECT_EQ(call("menu|set_text", {{"rid", plain}, {"text", "Order"}}), nullptr);
  EXPECT_EQ(shown.windowMenu->items[1].text, "Order");
}

TEST_F(MenuFamilyTest, InsertsRemovesAndPopsUp) {
  const auto a = make({{"kind", "MenuItem"}, {"id", "a"}});
  const auto b = make({{"kind", "MenuItem"}, {"id", "b"}});
  const auto c = make({{"kind", "MenuItem"}, {"id", "c"}});
  const auto menu = make({{"kind", "Menu"}, {"items", {b}}});
  // Reads the order back through the command that pages use, so the checks cover the reply as well
  // as the stored list.
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const Json& item : call("menu|items", {{"rid", menu}})) out.push_back(item["id"]);
    return out;
  };
  // The list goes from b to a, b; then c is put in at position 1, which gives a, c, b. Taking out
  // position 1 answers with c, and taking out a by its resource id leaves only b.
  call("menu|prepend", {{"rid", menu}, {"items", {a}}});
  call("menu|insert", {{"rid", menu}, {"items", {c}}, {"position", 1}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(call("menu|remove_at", {{"rid", menu}, {"position", 1}})["id"], "c");
  EXPECT_EQ(call("menu|remove", {{"rid", menu}, {"item", a}}), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"b"}));

  EXPECT_EQ(call("menu|popup", {{"rid", menu}, {"at", {{"x", 30}, {"y", 40}}}}), nullptr);
  ASSERT_EQ(shown.popups.size(), 1U);
  EXPECT_EQ(shown.popups[0].second, (wshell::PhysicalPosition{30, 40}));
  EXPECT_EQ(shown.popups[0].first.items.size(), 1U);

  // Commands of another desktop system do nothing and answer null.
  EXPECT_EQ(call("menu|set_as_windows_menu_for_nsapp", {{"rid", menu}}), nullptr);
  EXPECT_EQ(call("menu|set_as_help_menu_for_nsapp", {{"rid", menu}}), nullptr);
}

TEST_F(MenuFamilyTest, CreateDefaultHoldsTheStandardSubmenus) {
  const Json menu = call("menu|create_default", Json::object());
  std::vector<std::string> texts;
  for (const Json& item : call("menu|items", {{"rid", menu["rid"]}})) {
    // The entries of `menu|items` carry only rid, id and kind, so each text takes a call of its
    // own.
    texts.push_back(call("menu|text", {{"rid", item["rid"]}}));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));
}

// Each row of the table is one refused command with its exact message, which names the argument,
// the command and the reason. The rows share one setup: `menu` holds `sub`, `sub` is empty and
// `item` is in no menu. A row that changed anything would upset the rows after it or the checks at
// the end.
TEST_F(MenuFamilyTest, RefusesBadInputAndChangesNothing) {
  const auto item = make({{"kind", "MenuItem"}});
  const auto sub = make({{"kind", "Submenu"}, {"text", "Sub"}});
  const auto menu = make({{"kind", "Menu"}, {"items", {sub}}});
  const auto image = call("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto id = [](std::uint64_t rid) { return std::to_string(rid); };
  const struct {
    const char* command;
    Json args;
    std::string expected;
  } cases[] = {
      {"menu|new", {{"kind", "Radio"}},
       "invalid args `kind` for command `new`: unknown kind `Radio`, expected one of Menu, Submenu, MenuItem, "
       "Check, Icon, Predefined"},
      {"menu|new", {{"kind", "Predefined"}, {"item", "Print"}},
       "invalid args `item` for command `new`: unknown predefined item `Print`"},
      {"menu|new", {{"kind", "MenuItem"}, {"accelerator", "Hyper+K"}},
       "invalid args `accelerator` for command `new`: invalid accelerator `Hyper+K`: unknown modifier `Hyper`"},
      {"menu|new", {{"kind", "MenuItem"}, {"accelerator", "Ctrl+"}},
       "invalid args `accelerator` for command `new`: invalid accelerator `Ctrl+`: no key after the modifiers"},
      {"menu|new", {{"kind", "Icon"}, {"icon", item}},
       "invalid args `icon` for command `new`: resource id " + id(item) + " is not an image"},
      {"menu|append", {{"rid", item}, {"items", {sub}}},
       "invalid args `rid` for command `append`: resource id " + id(item) + " is not a menu or submenu"},
      {"menu|append", {{"rid", menu}, {"items", {item, menu}}},
       "invalid args `items` for command `append`: resource id " + id(menu) + " is not a menu item or submenu"},
      {"menu|append", {{"rid", sub}, {"items", {item, sub}}},
       "invalid args `items` for command `append`: resource id " + id(sub) + " would contain itself"},
      {"menu|append", {{"rid", menu}, {"items", {999}}},
       "invalid args `items` for command `append`: unknown resource id 999"},
      {"menu|insert", {{"rid", menu}, {"items", {item}}, {"position", 2}},
       "invalid args `position` for command `insert`: position 2 is past the end (1 items)"},
      {"menu|remove", {{"rid", menu}, {"item", item}},
       "invalid args `item` for command `remove`: resource id " + id(item) + " is not in this menu"},
      {"menu|remove_at", {{"rid", menu}, {"position", 1}},
       "invalid args `position` for command `remove_at`: no item at position 1 of 1"},
      {"menu|set_checked", {{"rid", item}, {"checked", true}},
       "invalid args `rid` for command `set_checked`: resource id " + id(item) + " is not a check item"},
      {"menu|set_icon", {{"rid", item}, {"icon", image}},
       "invalid args `rid` for command `set_icon`: resource id " + id(item) + " is not an icon item"},
      {"menu|text", {{"rid", menu}},
       "invalid args `rid` for command `text`: resource id " + id(menu) + " is not a menu item or submenu"},
      {"menu|set_as_window_menu", {{"rid", sub}},
       "invalid args `rid` for command `set_as_window_menu`: resource id " + id(sub) + " is not a menu"},
      {"menu|set_as_window_menu", {{"rid", menu}, {"window", "report"}},
       "invalid args `window` for command `set_as_window_menu`: no window labelled `report`"},
      {"menu|popup", {{"rid", menu}, {"at", {1, 2}}},
       "invalid args `at` for command `popup`: invalid type: sequence, expected a position {x, y}"},
      {"menu|set_accelerator", {{"rid", sub}, {"accelerator", "F5"}},
       "invalid args `rid` for command `set_accelerator`: resource id " + id(sub) +
           " is not a plain, check or icon item"},
  };
  // `c.args` is copied into the call, so it can still be printed when the comparison fails.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args), "error: " + c.expected) << c.command << " " << c.args;
  }
  // Another page's ids name nothing for this one.
  EXPECT_EQ(call("menu|text", {{"rid", item}}, otherPage),
            "error: invalid args `rid` for command `text`: unknown resource id " + id(item));
  // Two of the rows append a list whose first entry, `item`, is fit and whose second is not. The
  // counts of 1 and 0 show that the fit entry was not added on its own: a list goes in whole or
  // not at all.
  EXPECT_EQ(call("menu|items", {{"rid", menu}}).size(), 1U);
  EXPECT_EQ(call("menu|items", {{"rid", sub}}).size(), 0U);
  EXPECT_FALSE(shown.windowMenu);
}

// Needs no fixture, because the parser works on text alone. The rows show that case does not
// matter ("ctrl+shift+z" gives "Z"), that "Control" and "CmdOrCtrl" set the same flag, and that
// "Return" becomes "Enter".
TEST(Accelerators, ParseAsTheNeutralKeys) {
  const struct {
    const char* text;
    wshell::Accelerator expected;
  } cases[] = {
      {"CmdOrCtrl+S", {true, false, false, false, "S"}},
      {"ctrl+shift+z", {true, true, false, false, "Z"}},
      {"Alt+F4", {false, false, true, false, "F4"}},
      {"Super+Return", {false, false, false, true, "Enter"}},
      {"Shift+Plus", {false, true, false, false, "Plus"}},
      {"F24", {false, false, false, false, "F24"}},
      {"Control+7", {true, false, false, false, "7"}},
  };
  for (const auto& c : cases) {
    auto parsed = wshell::parseAccelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // These are texts with no key (empty, or ending in a modifier), function keys just outside the
  // range F1 to F24, a key beyond ASCII, and "Ctrl++", since the plus key is written as "Plus".
  for (const char* bad : {"", "Ctrl+", "F25", "F0", "Ctrl+Shift", "Ctrl+ä", "Ctrl++"}) {
    EXPECT_FALSE(wshell::parseAccelerator(bad).ok()) << bad;
  }
}

// Both pages listen for the same event, so an activation sent to the wrong page, or to both, would
// show up in the sink. The key passed in is the item's resource id, while the payload that the
// page gets is the id it chose itself, such as "save".
TEST_F(MenuFamilyTest, AnActivationReachesTheItemsPageOnce) {
  listen(page, "wshell://menu-event");
  listen(otherPage, "wshell://menu-event");
  const auto save = make({{"kind", "MenuItem"}, {"id", "save"}});
  const auto wrap = make({{"kind", "Check"}, {"id", "wrap"}});
  const auto theirs = make({{"kind", "MenuItem"}, {"id", "theirs"}}, otherPage);
  call("menu|set_as_window_menu", {{"rid", make({{"kind", "Menu"}, {"items", {save, wrap}}})}});

  builtins.menuActivated(save);
  // This item is in no menu that is shown. It still reaches page 2, because the page that made the
  // item decides where the event goes.
  builtins.menuActivated(theirs);
  builtins.menuActivated(wrap);
  ASSERT_EQ(sink.pushed.size(), 3U);
  EXPECT_EQ(sink.pushed[0].page, 1U);
  EXPECT_EQ(sink.pushed[0].event, "wshell://menu-event");
  EXPECT_EQ(sink.pushed[0].payload, "save");
  EXPECT_EQ(sink.pushed[1].page, 2U);
  EXPECT_EQ(sink.pushed[1].payload, "theirs");
  // The check item turned natively; the model and the bar follow.
  EXPECT_EQ(call("menu|is_checked", {{"rid", wrap}}), true);
  // The item was made without `checked`, and its one activation turned it on. The shown bar must
  // agree with the model, or the next change sent to the backend would undo what the user sees.
  EXPECT_TRUE(shown.windowMenu->items[1].checked);

  // An item that no one holds any more, or a key that never was, reaches no one.
  call("menu|remove", {{"rid", make({{"kind", "Menu"}, {"items", {save}}})}, {"item", save}});
  // No menu holds this item, so closing its id drops the last reference, and the key then names
  // nothing.
  call("resources|close", {{"rid", theirs}}, otherPage);
  builtins.menuActivated(theirs);
  builtins.menuActivated(12345);
  EXPECT_EQ(sink.pushed.size(), 3U);
}

TEST_F(MenuFamilyTest, TrayShowsUpdatesReportsAndGoesWithItsLastReference) {
  listen(page, "wshell://tray-event");
  const auto menu = make({{"kind", "Menu"}, {"items", {make({{"kind", "MenuItem"}, {"text", "Open"}})}}});
  const Json made = call("tray|new", {{"id", "erp"}, {"tooltip", "Orders"}, {"title", "ERP"}, {"menu", menu}});
  // A refusal would come back as text, so the test stops here and prints it before `rid` is read
  // from it.
  ASSERT_TRUE(made.is_object()) << made;
  const std::uint64_t rid = made["rid"];
  EXPECT_EQ(made["id"], "erp");
  // Uses count() because operator[] on a map adds an empty entry for a missing key, which would
  // hide a tray that was never shown.
  ASSERT_EQ(shown.trays.count(rid), 1U);
  EXPECT_EQ(shown.trays[rid].tooltip, "Orders");
  EXPECT_EQ(shown.trays[rid].title, "ERP");
  EXPECT_TRUE(shown.trays[rid].visible);
  ASSERT_TRUE(shown.trays[rid].menu);
  EXPECT_EQ(shown.trays[rid].menu->items[0].text, "Open");

  // Hiding is a field of the view and not a removal: the tray keeps its entry and goes on taking
  // changes, as the tooltip set next shows.
  EXPECT_EQ(call("tray|set_visible", {{"rid", rid}, {"visible", false}}), nullptr);
  EXPECT_EQ(call("tray|set_tooltip", {{"rid", rid}, {"tooltip", "Stock low"}}), nullptr);
  EXPECT_EQ(call("tray|set_menu", {{"rid", rid}, {"menu", nullptr}}), nullptr);
  EXPECT_FALSE(shown.trays[rid].visible);
  EXPECT_EQ(shown.trays[rid].tooltip, "Stock low");
  EXPECT_FALSE(shown.trays[rid].menu);
  EXPECT_EQ(call("tray|set_temp_dir_path", {{"rid", rid}, {"path", "/tmp"}}), nullptr);
  EXPECT_EQ(call("tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}), nullptr);

  // Given straight to the families, past the host and the menus' core, so this checks only the
  // event that the page receives. It carries both the page's own id and the resource id.
  builtins.trayClicked({rid, wshell::MouseButton::Right, {5, 6}});
  ASSERT_EQ(sink.pushed.size(), 1U);
  EXPECT_EQ(sink.pushed[0].payload, Json::parse(R"({"id": "erp", "rid": )" + std::to_string(rid) +
                                                R"(, "type": "Click", "button": "Right",
                                                    "position": {"x": 5, "y": 6}})"));

  EXPECT_EQ(call("tray|get_by_id", {{"id", "erp"}}), rid);
  // The tray's id is looked up among the calling page's trays only, so another page gets null for
  // the same name.
  EXPECT_EQ(call("tray|get_by_id", {{"id", "erp"}}, otherPage), nullptr);
  EXPECT_EQ(call("tray|remove_by_id", {{"id", "erp"}}), true);
  EXPECT_EQ(shown.trays.count(rid), 0U);
  EXPECT_EQ(call("tray|get_by_id", {{"id", "erp"}}), nullptr);
  // A second removal answers false and is not an error, so a page may call it without first asking
  // whether the tray is there.
  EXPECT_EQ(call("tray|remove_by_id", {{"id", "erp"}}), false);

  // resources|close and the page going drop a tray too.
  const std::uint64_t second = call("tray|new", Json::object())["rid"];
  EXPECT_EQ(shown.trays.count(second), 1U);
  call("resources|close", {{"rid", second}});
  EXPECT_TRUE(shown.trays.empty());
  call("tray|new", Json::object());
  // The id of this last tray was not kept, so only the page's going can have removed it.
  builtins.forgetPage(page.page);
  EXPECT_TRUE(shown.trays.empty());
}

// The backend's own message must reach the page unchanged, and the failed tray must not stay
// behind under its id.
TEST_F(MenuFamilyTest, WithoutATrayHostNewFailsAndKeepsNothing) {
  shown.trayHost = false;
  EXPECT_EQ(call("tray|new", {{"id", "erp"}}), "error: cannot show a tray icon: no tray host on the session bus");
  EXPECT_EQ(call("tray|get_by_id", {{"id", "erp"}}), nullptr);
  EXPECT_EQ(call("tray|set_title", {{"rid", 1}, {"title", "x"}}),
            "error: invalid args `rid` for command `set_title`: unknown resource id 1");
}

// Gives choices straight to the menus' core and reads in the log what became of them. Plain and
// check items go to the host by key, while predefined ones become window actions, which the
// backend carries out without the host being told.
TEST_F(MenuFamilyTest, AChosenItemIsTheCoresOrAPredefinedActionOnItsWindow) {
  using wshell::MenuChoice;
  using wshell::PredefinedItem;
  shown.labels = {"main", "report"};
  // The key is 0 because a predefined choice is settled by its kind of item and its window label.
  // In the rows with plain and check items it is the other way round, and Separator merely fills
  // the field.
  const auto predefined = [](PredefinedItem item, std::string label) {
    return MenuChoice{0, MenuKind::Predefined, item, std::move(label)};
  };
  const struct {
    MenuChoice choice;
    std::vector<std::string> log;
  } cases[] = {
      {{5, MenuKind::Plain, PredefinedItem::Separator, "report"}, {"activated 5"}},
      {{6, MenuKind::Check, PredefinedItem::Separator, ""}, {"activated 6"}},
      {predefined(PredefinedItem::Copy, "report"), {"Copy report"}},
      {predefined(PredefinedItem::Maximize, "main"), {"ToggleMaximize main"}},
      // A tray's menu acts on the first window.
      {predefined(PredefinedItem::CloseWindow, ""), {"Close main"}},
      // Quit closes every window, whoever's menu holds it.
      {predefined(PredefinedItem::Quit, "report"), {"Close main", "Close report"}},
      {predefined(PredefinedItem::Quit, ""), {"Close main", "Close report"}},
      {predefined(PredefinedItem::Separator, "main"), {}},
      // The menu's window has gone since: no other window is acted on.
      {predefined(PredefinedItem::CloseWindow, "closed"), {}},
  };
  for (const auto& each : cases) {
    host.log.clear();
    shown.choose(each.choice);
    EXPECT_EQ(host.log, each.log) << each.choice.label;
  }
  // With no window left, even an action that would fall back on the first one has nothing to act
  // on and must do nothing.
  shown.labels.clear();
  host.log.clear();
  shown.choose(predefined(PredefinedItem::About, ""));
  shown.choose(predefined(PredefinedItem::Quit, ""));
  EXPECT_TRUE(host.log.empty());
}

// The click goes in at the menus' core. The core tells the host, which logs it and passes it to
// the families and so to the page; only then is the backend asked to open the menu.
TEST_F(MenuFamilyTest, ATrayClickReachesThePageBeforeItsMenuOpensAsItWasWhenClicked) {
  using wshell::MouseButton;
  listen(page, "wshell://tray-event");
  const auto menu = make({{"kind", "Menu"}, {"items", {make({{"kind", "MenuItem"}, {"text", "Open"}})}}});
  const std::uint64_t rid = call("tray|new", {{"id", "erp"}, {"menu", menu}})["rid"];
  const std::string clicked = "clicked " + std::to_string(rid);
  const std::string opened = "menu of " + std::to_string(rid) + " at 5,6: Open";
  // Right opens the menu whatever the setting, left opens it only when the setting says so, and
  // middle does not open it. The click itself is logged in every row.
  const struct {
    MouseButton button;
    bool menuOnLeftClick;
    std::vector<std::string> log;
  } cases[] = {
      {MouseButton::Right, true, {clicked, opened}},
      {MouseButton::Left, true, {clicked, opened}},
      {MouseButton::Left, false, {clicked}},
      {MouseButton::Right, false, {clicked, opened}},
      {MouseButton::Middle, true, {clicked}},
  };
  for (const auto& each : cases) {
    // The setting stays with the tray from one round to the next, so each round sets it anew.
    call("tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", each.menuOnLeftClick}});
    host.log.clear();
    shown.trayClicked({rid, each.button, {5, 6}});
    EXPECT_EQ(host.log, each.log);
  }
  // One event for each row, including those where no menu opened: reporting the click does not
  // depend on the menu.
  EXPECT_EQ(sink.pushed.size(), std::size(cases));

  // Without a menu only the click is reported; a tray that went reports nothing.
  call("tray|set_menu", {{"rid", rid}, {"menu", nullptr}});
  host.log.clear();
  shown.trayClicked({rid, MouseButton::Right, {5, 6}});
  EXPECT_EQ(host.log, std::vector<std::string>{clicked});
  call("tray|remove_by_id", {{"id", "erp"}});
  host.log.clear();
  shown.trayClicked({rid, MouseButton::Right, {5, 6}});
  // Not even "clicked" is logged, so the core itself drops the click of a removed tray before the
  // host hears of it.
  EXPECT_TRUE(host.log.empty());
}

// The callables only queue a report, and the work is done when the loop next turns. A report that
// is still queued when the menus are destroyed must come to nothing.
TEST_F(MenuFamilyTest, ReportsComeAtTheLoopsNextTurnAndNoneAfterTheMenusGo) {
  shown.labels = {"main"};
  const auto choose = shown.chooseLater();
  const auto click = shown.trayClickLater();
  const std::uint64_t rid = call("tray|new", Json::object())["rid"];
  choose({7, MenuKind::Plain, wshell::PredefinedItem::Separator, "main"});
  click({rid, wshell::MouseButton::Left, {}});
  // Nothing may happen inside the calls themselves. The turn after this runs both reports, in the
  // order in which they were made.
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(looptest::runTurn(), 2U);
  EXPECT_EQ(host.log, (std::vector<std::string>{"activated 7", "clicked " + std::to_string(rid)}));

  host.log.clear();
  {
    MenuHost other;
    // Held by pointer so that it can be destroyed while `late` and its queued report still exist.
    // `other` outlives it, which leaves a log to look at afterwards.
    auto gone = std::make_unique<ShownMenus>(other);
    const auto late = gone->chooseLater();
    late({8, MenuKind::Plain, wshell::PredefinedItem::Separator, "main"});
    // The report is already in the queue here. When its turn comes, it has to notice that its
    // menus are gone and must not reach into the destroyed object.
    gone.reset();
    looptest::runAllTurns();
    EXPECT_TRUE(other.log.empty());
  }
}

// Calls the core directly, so the refusal seen here is the core's own and not one made earlier by
// the command family.
TEST_F(MenuFamilyTest, AMenuForAWindowThatIsNotThereIsRefusedBeforeTheBackendSeesIt) {
  const MenuView menu;
  const wshell::Result<void> popup = shown.popup("report", menu, std::nullopt);
  ASSERT_FALSE(popup);
  EXPECT_EQ(popup.error().message, "no window labelled `report`");
  const wshell::Result<void> bar = shown.setWindowMenu("report", &menu);
  ASSERT_FALSE(bar);
  EXPECT_EQ(bar.error().message, "no window labelled `report`");
  // Had either call been passed on, the backend would have recorded it: a popup adds an entry, and
  // a non-null menu fills `windowMenu` even when it has no items.
  EXPECT_TRUE(shown.popups.empty());
  EXPECT_FALSE(shown.windowMenu);
}

}  // namespace
