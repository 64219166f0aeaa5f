/*
 * Builds GTK widgets from a tree of menu views, shows them, and runs window actions. A Builder
 * walks the views recursively and gives each choosable item its own ItemChoice, whose report
 * function comes from chooseLater(). Menu bars are handed to their PageWindow together with an
 * accelerator group, while window popups and tray menus share m_popup, so opening one destroys the
 * one before. Windows are found afresh by label through m_windows on each call, and a label passed
 * in must name a live window.
 */
#include "shell/gtk/menus.h"

#include <utility>

namespace wshell::gtk {

namespace {

// Menu icons at the size GTK gives a menu item's image.
constexpr int kMenuIconSize = 16;

// The neutral key names (parseAccelerator) as X key symbols.
constexpr std::pair<std::string_view, const char*> kKeySymbols[] = {
    {"Enter", "Return"},        {"Escape", "Escape"},     {"Tab", "Tab"},           {"Space", "space"},
    {"Backspace", "BackSpace"}, {"Delete", "Delete"},     {"Insert", "Insert"},     {"Home", "Home"},
    {"End", "End"},             {"PageUp", "Page_Up"},    {"PageDown", "Page_Down"}, {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},      {"ArrowLeft", "Left"},    {"ArrowRight", "Right"},  {"Plus", "plus"},
    {"Minus", "minus"},         {"Comma", "comma"},       {"Period", "period"},
};

// The table is tried first, then a one-character key is taken as a character, and the rest go to
// GDK as symbol names: "PageUp" becomes Page_Up, "A" becomes the symbol for a, "F5" passes
// unchanged. A name GDK does not know gives GDK_KEY_VoidSymbol.
guint keyval(const std::string& key) {
  for (const auto& [name, symbol] : kKeySymbols) {
    if (name == key) return gdk_keyval_from_name(symbol);
  }
  // Letters, digits and F1 to F24 are key symbols already; letters in lower
  // case, as GTK matches accelerators.
  if (key.size() == 1) return gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<guint32>(key[0])));
  return gdk_keyval_from_name(key.c_str());
}

// The bits are gathered in an int because or-ing C enum values yields an int in C++, hence the
// cast at the end. Control with Shift gives 4 | 1 = 5.
GdkModifierType modifiers(const Accelerator& accelerator) {
  int mask = 0;
  if (accelerator.control) mask |= GDK_CONTROL_MASK;
  if (accelerator.shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.alt) mask |= GDK_MOD1_MASK;
  if (accelerator.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Expects four bytes a pixel with no padding between rows, so a 32 pixel wide image has rows of
// 128 bytes. The result is square whatever the shape of the source, and holds its own pixels, so
// it does not depend on `image` afterwards.
GObjectPtr<GdkPixbuf> pixbufOf(const Image& image) {
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  auto full = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
      static_cast<int>(image.width) * 4));
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), kMenuIconSize, kMenuIconSize, GDK_INTERP_BILINEAR));
}

using ChoiceReport = std::function<void(const MenuChoice&)>;

// What an item's activation reports, owned by the item.
struct ItemChoice {
  ChoiceReport report;
  MenuChoice choice;
};

// Builds the widgets of one menu; `report` and `label` are the same for each item in it. `accels`
// is borrowed and may be null, in which case no shortcut is installed or shown.
struct Builder {
  ChoiceReport report;
  std::string label;
  GtkAccelGroup* accels;

  static void onActivate(GtkMenuItem*, gpointer data) {
    const auto* item = static_cast<const ItemChoice*>(data);
    item->report(item->choice);
  }

  GtkWidget* item(const MenuItemView& view) {
    if (view.kind == MenuKind::Predefined && view.predefined == PredefinedItem::Separator) {
      return gtk_separator_menu_item_new();
    }
    GtkWidget* item = nullptr;
    if (view.kind == MenuKind::Check) {
      item = gtk_check_menu_item_new_with_label(view.text.c_str());
      // Setting the mark emits "activate" when it changes the state. The handler is connected
      // further down, so building a checked item does not report a choice.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), view.checked);
    } else if (view.kind == MenuKind::Icon) {
      // An image beside the text, as GTK 3 builds such items without its
      // deprecated image menu item.
      item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (view.icon) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbufOf(*view.icon).get()));
      GtkWidget* text = gtk_accel_label_new(view.text.c_str());
      gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
      // An item made without a label has no accelerator text of its own; this label must be
      // pointed at the item to show its shortcut.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(text), item);
      gtk_box_pack_end(GTK_BOX(box), text, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
    } else {
      item = gtk_menu_item_new_with_label(view.text.c_str());
    }
    gtk_widget_set_sensitive(item, view.enabled);
    // A submenu's item leaves here with neither shortcut nor handler: choices are reported by the
    // items beneath it, which menu() builds by calling back into item().
    if (view.kind == MenuKind::Submenu) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu(view.items));
      return item;
    }
    // The shortcut emits the same "activate" signal as a click, so onActivate serves both.
    if (view.accelerator && accels != nullptr) {
      gtk_widget_add_accelerator(item, "activate", accels, keyval(view.accelerator->key),
                                 modifiers(*view.accelerator), GTK_ACCEL_VISIBLE);
    }
    // The Builder is gone by the time something is chosen, so the item carries its own copy of
    // `report`.
    auto* data = new ItemChoice{report, MenuChoice{view.key, view.kind, view.predefined, label}};
    // The item owns its choice: GLib frees it with the handler.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(onActivate), data,
        [](gpointer owned, GClosure*) { delete static_cast<ItemChoice*>(owned); }, static_cast<GConnectFlags>(0));
    return item;
  }

  void fill(GtkMenuShell* shell, const std::vector<MenuItemView>& items) {
    for (const MenuItemView& view : items) gtk_menu_shell_append(shell, item(view));
  }

  GtkWidget* menu(const std::vector<MenuItemView>& items) {
    GtkWidget* menu = gtk_menu_new();
    if (accels != nullptr) gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    fill(GTK_MENU_SHELL(menu), items);
    return menu;
  }
};

}  // namespace

// The tray icons go while the other members and the base are still whole.
GtkNativeMenus::~GtkNativeMenus() { m_trays.clear(); }

std::vector<std::string> GtkNativeMenus::windowLabelsImpl() const {
  std::vector<std::string> labels;
  for (PageWindow* window : m_windows()) labels.push_back(window->label());
  return labels;
}

PageWindow* GtkNativeMenus::find(std::string_view label) const {
  for (PageWindow* window : m_windows()) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

Result<void> GtkNativeMenus::setWindowMenuImpl(std::string_view label, const MenuView* menu) {
  PageWindow* window = find(label);
  if (menu == nullptr) {
    window->setMenuBar({}, {});
    return {};
  }
  auto accels = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  // The builder holds only a raw pointer to the group, so the bar must be filled before `accels`
  // is moved away.
  Builder builder{chooseLater(), std::string(label), accels.get()};
  auto bar = GObjectPtr<GtkWidget>::share(gtk_menu_bar_new());
  builder.fill(GTK_MENU_SHELL(bar.get()), menu->items);
  window->setMenuBar(std::move(bar), std::move(accels));
  return {};
}

void GtkNativeMenus::openPopup(const MenuView& menu, std::string_view label, GdkWindow* window, int x, int y) {
  Builder builder{chooseLater(), std::string(label), nullptr};
  // The popup call returns while the menu is still open, so a member has to keep the menu.
  // Replacing it destroys the previous popup.
  m_popup.reset(builder.menu(menu.items));
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(m_popup.get()), window, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

Result<void> GtkNativeMenus::popupImpl(std::string_view label, const MenuView& menu,
                                       std::optional<PhysicalPosition> at) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(find(label)->window()));
  if (window == nullptr) return fail("no window labelled `" + std::string(label) + "`");
  const int scale = gdk_window_get_scale_factor(window);
  int x = 0;
  int y = 0;
  // A given position is in physical pixels and GDK wants logical ones: x = 301 at scale 2 becomes
  // 150, the fraction dropped. The pointer position in the other branch is already logical and
  // relative to the window, so it is not divided.
  if (at) {
    x = at->x / scale;
    y = at->y / scale;
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  }
  openPopup(menu, label, window, x, y);
  return {};
}

Result<void> GtkNativeMenus::setTrayImpl(MenuKey tray, const TrayView& view) {
  // A known key updates its icon in place. For a new key the map changes only once creation has
  // succeeded, so a failure leaves no entry behind.
  if (auto shown = m_trays.find(tray); shown != m_trays.end()) {
    shown->second->update(view);
    return {};
  }
  auto created = StatusNotifierItem::create(
      view, [tray, report = trayClickLater()](MouseButton button, PhysicalPosition position) {
        report(TrayClick{tray, button, position});
      });
  if (!created) return created.error();
  m_trays.emplace(tray, std::move(*created));
  return {};
}

void GtkNativeMenus::removeTrayImpl(MenuKey tray) { m_trays.erase(tray); }

void GtkNativeMenus::trayMenuImpl(MenuKey, const MenuView& menu, PhysicalPosition at) {
  // A tray menu belongs to no page window, so it opens over the root window, with `at` measured on
  // the desktop.
  GdkWindow* root = gdk_get_default_root_window();
  const int scale = gdk_window_get_scale_factor(root);
  openPopup(menu, "", root, at.x / scale, at.y / scale);
}

// Editing commands go to the web view, which applies them to its focused content; the others act
// on the GTK window.
void GtkNativeMenus::runImpl(WindowAction action, std::string_view label) {
  PageWindow* page = find(label);
  GtkWindow* window = page->window();
  const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(page->webview(), command); };
  switch (action) {
    case WindowAction::Copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case WindowAction::Cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case WindowAction::Paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case WindowAction::SelectAll: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case WindowAction::Undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case WindowAction::Redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case WindowAction::Minimize: return gtk_window_iconify(window);
    case WindowAction::ToggleMaximize:
      if (gtk_window_is_maximized(window)) return gtk_window_unmaximize(window);
      return gtk_window_maximize(window);
    // This goes through "delete-event", so PageWindow::onDelete turns it into a CloseRequested
    // event and the owner still decides. PageWindow::close() would destroy the window outright.
    case WindowAction::Close: return gtk_window_close(window);
    case WindowAction::About:
      gtk_show_about_dialog(window, "program-name", g_get_application_name(), nullptr);
      return;
  }
}

}  // namespace wshell::gtk
