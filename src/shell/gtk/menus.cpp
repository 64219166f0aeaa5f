/*
 * Turns menu views into GTK widgets and carries the user's choices back to the host. Builder makes
 * the items recursively and ties each choosable one to a Choice; activating it posts that Choice
 * to the loop, where choose() sends it to the host or runs a predefined action on a window. Tray
 * clicks take the same route into onTrayClick. Posted closures hold m_alive weakly, so they do
 * nothing once the menus are gone. Window menus, popups and tray menus share this path and differ
 * in label and accelerators.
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

// Tries the table first, so "Enter" becomes "Return"; then a single character, so "A" becomes the
// symbol for "a"; then the name as it stands.
guint keyval(const std::string& key) {
  for (const auto& [name, symbol] : kKeySymbols) {
    if (name == key) return gdk_keyval_from_name(symbol);
  }
  // Letters, digits and F1 to F24 are key symbols already; letters in lower
  // case, as GTK matches accelerators.
  if (key.size() == 1) return gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<guint32>(key[0])));
  // A name GDK does not know comes back as GDK_KEY_VoidSymbol, not as an error.
  return gdk_keyval_from_name(key.c_str());
}

// The masks are separate bits, so control with shift gives 4 | 1 = 5. Alt is Mod1, its usual place
// in GDK.
GdkModifierType modifiers(const Accelerator& accelerator) {
  int mask = 0;
  if (accelerator.control) mask |= GDK_CONTROL_MASK;
  if (accelerator.shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.alt) mask |= GDK_MOD1_MASK;
  if (accelerator.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// g_bytes_new copies the pixels, so the image may go away afterwards. Rows are taken as tightly
// packed RGBA: a 32 pixel wide image has a stride of 128 bytes.
GObjectPtr<GdkPixbuf> pixbufOf(const Image& image) {
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  auto full = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
      static_cast<int>(image.width) * 4));
  // The result is always square, whatever the image's proportions, and has pixels of its own, so
  // the full-size pixbuf can be released on return.
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), kMenuIconSize, kMenuIconSize, GDK_INTERP_BILINEAR));
}

// Holds what every item of one build shares. `label` names the window that predefined items act
// on, and `accels` is null for menus that carry no shortcuts.
struct Builder {
  std::weak_ptr<GtkNativeMenus*> alive;
  std::string label;
  GtkAccelGroup* accels;

  // Both halves of the pair are copied into the closure, because a rebuild may destroy the item,
  // and the pair with it, before the loop gets to the closure.
  static void onActivate(GtkMenuItem*, gpointer data) {
    auto* choice = static_cast<std::pair<std::weak_ptr<GtkNativeMenus*>, GtkNativeMenus::Choice>*>(data);
    dispatchToLoop([alive = choice->first, chosen = choice->second] {
      if (auto menus = alive.lock()) (*menus)->choose(chosen);
    });
  }

  GtkWidget* item(const MenuItemView& view) {
    // A separator returns before any handler is connected, so it never produces a choice.
    if (view.kind == MenuKind::Predefined && view.predefined == PredefinedItem::Separator) {
      return gtk_separator_menu_item_new();
    }
    GtkWidget* item = nullptr;
    if (view.kind == MenuKind::Check) {
      item = gtk_check_menu_item_new_with_label(view.text.c_str());
      // Setting the mark can itself emit "activate". It is done before the handler is connected
      // below, or building a checked item would count as the user choosing it.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), view.checked);
    } else if (view.kind == MenuKind::Icon) {
      // An image beside the text, as GTK 3 builds such items without its
      // deprecated image menu item.
      item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      // The image takes its own reference to the pixbuf, so the temporary handle may drop its
      // reference at the end of this statement.
      if (view.icon) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbufOf(*view.icon).get()));
      GtkWidget* text = gtk_accel_label_new(view.text.c_str());
      gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
      // The label sits inside a box, so it has to be told which widget's shortcut to display.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(text), item);
      gtk_box_pack_end(GTK_BOX(box), text, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
    } else {
      item = gtk_menu_item_new_with_label(view.text.c_str());
    }
    gtk_widget_set_sensitive(item, view.enabled);
    // A submenu returns here, after its sensitivity is set but before the accelerator and the
    // handler: opening it is not a choice.
    if (view.kind == MenuKind::Submenu) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu(view.items));
      return item;
    }
    // Popups pass a null group, so their items neither show nor register shortcuts.
    if (view.accelerator && accels != nullptr) {
      gtk_widget_add_accelerator(item, "activate", accels, keyval(view.accelerator->key),
                                 modifiers(*view.accelerator), GTK_ACCEL_VISIBLE);
    }
    auto* data = new std::pair<std::weak_ptr<GtkNativeMenus*>, GtkNativeMenus::Choice>(
        alive, GtkNativeMenus::Choice{view.key, view.kind, view.predefined, label});
    // The item owns its choice: GLib frees it with the handler.
    g_signal_connect_data(item, "activate", G_CALLBACK(onActivate), data,
                          [](gpointer owned, GClosure*) {
                            delete static_cast<std::pair<std::weak_ptr<GtkNativeMenus*>, GtkNativeMenus::Choice>*>(
                                owned);
                          },
                          static_cast<GConnectFlags>(0));
    return item;
  }

  void fill(GtkMenuShell* shell, const std::vector<MenuItemView>& items) {
    for (const MenuItemView& view : items) gtk_menu_shell_append(shell, item(view));
  }

  // Calls fill, which calls item, which calls this again for a submenu, so nesting of any depth is
  // built by recursion.
  GtkWidget* menu(const std::vector<MenuItemView>& items) {
    GtkWidget* menu = gtk_menu_new();
    if (accels != nullptr) gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    fill(GTK_MENU_SHELL(menu), items);
    return menu;
  }
};

}  // namespace

// The token goes first, so that a click or choice still waiting in the loop fails to lock it and
// never reaches a half-destroyed object.
GtkNativeMenus::~GtkNativeMenus() {
  m_alive.reset();
  m_trays.clear();
}

// Asks for the live windows on each call and returns null when none has the label. Use the pointer
// at once: a window may be gone by a later loop turn.
PageWindow* GtkNativeMenus::find(std::string_view label) const {
  for (PageWindow* window : m_windows()) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

// A null menu removes the bar. Any other menu is built anew with its own accelerator group, and
// both are handed to the window together, so old shortcuts do not outlast the old items.
Result<void> GtkNativeMenus::setWindowMenu(std::string_view label, const MenuView* menu) {
  PageWindow* window = find(label);
  if (window == nullptr) return fail("no window labelled `" + std::string(label) + "`");
  if (menu == nullptr) {
    window->setMenuBar({}, {});
    return {};
  }
  // The new group comes with a full reference, which is adopted; the menu bar below starts with a
  // floating one, hence share.
  auto accels = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  Builder builder{m_alive, std::string(label), accels.get()};
  auto bar = GObjectPtr<GtkWidget>::share(gtk_menu_bar_new());
  builder.fill(GTK_MENU_SHELL(bar.get()), menu->items);
  window->setMenuBar(std::move(bar), std::move(accels));
  return {};
}

void GtkNativeMenus::openPopup(const MenuView& menu, std::string_view label, GdkWindow* window, int x, int y) {
  Builder builder{m_alive, std::string(label), nullptr};
  // Kept in a member because the popup call returns while the menu is still open. The reset
  // destroys the previous popup.
  m_popup.reset(builder.menu(menu.items));
  // With both gravities north-west, the menu's top left corner lands on this one-pixel rectangle.
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(m_popup.get()), window, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

Result<void> GtkNativeMenus::popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) {
  PageWindow* page = find(label);
  // The GDK window is null until the widget is realized; that fails in the same way as an unknown
  // label.
  GdkWindow* window = page == nullptr ? nullptr : gtk_widget_get_window(GTK_WIDGET(page->window()));
  if (window == nullptr) return fail("no window labelled `" + std::string(label) + "`");
  const int scale = gdk_window_get_scale_factor(window);
  int x = 0;
  int y = 0;
  if (at) {
    // GDK wants logical pixels: 301 at scale 2 becomes 150, the fraction being dropped.
    x = at->x / scale;
    y = at->y / scale;
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    // The pointer position is already relative to the window and in logical pixels, so it is not
    // divided.
    gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  }
  openPopup(menu, label, window, x, y);
  return {};
}

// Updates the icon if the key already has one, otherwise creates it. The view is stored in both
// cases, since onTrayClick reads the menu from there.
Result<void> GtkNativeMenus::setTray(MenuKey tray, const TrayView& view) {
  m_trayViews[tray] = view;
  if (auto shown = m_trays.find(tray); shown != m_trays.end()) {
    shown->second->update(view);
    return {};
  }
  auto created = StatusNotifierItem::create(view, [this, tray](MouseButton button, PhysicalPosition position) {
    dispatchToLoop([alive = std::weak_ptr(m_alive), tray, button, position] {
      if (auto menus = alive.lock()) (*menus)->onTrayClick(tray, button, position);
    });
  });
  if (!created) {
    // Without an icon the stored view must not stay behind.
    m_trayViews.erase(tray);
    return created.error();
  }
  m_trays.emplace(tray, std::move(*created));
  return {};
}

// A click already posted for this tray finds no view in onTrayClick and is dropped.
void GtkNativeMenus::removeTray(MenuKey tray) {
  m_trays.erase(tray);
  m_trayViews.erase(tray);
}

void GtkNativeMenus::onTrayClick(MenuKey tray, MouseButton button, PhysicalPosition position) {
  const auto found = m_trayViews.find(tray);
  if (found == m_trayViews.end()) return;
  const TrayView& view = found->second;
  const bool wantsMenu = button == MouseButton::Right || (button == MouseButton::Left && view.menuOnLeftClick);
  if (wantsMenu && view.menu) {
    GdkWindow* root = gdk_get_default_root_window();
    const int scale = gdk_window_get_scale_factor(root);
    // Copied: the page may change the tray while its menu is open.
    const MenuView menu = *view.menu;
    openPopup(menu, "", root, position.x / scale, position.y / scale);
  }
  // The host hears of the click even when it opened a menu; opening does not wait for a choice.
  m_host.trayClicked(TrayClick{tray, button, position});
}

void GtkNativeMenus::choose(const Choice& choice) {
  if (choice.kind != MenuKind::Predefined) {
    m_host.menuActivated(choice.key);
    return;
  }
  // A choice whose label matches no live window falls back to the first window, or to null when
  // there is none.
  PageWindow* window = find(choice.label);
  if (window == nullptr) {
    const std::vector<PageWindow*> windows = m_windows();
    if (!windows.empty()) window = windows.front();
  }
  runPredefined(choice.predefined, window);
}

// Without a window nothing happens, not even for Quit or About.
void GtkNativeMenus::runPredefined(PredefinedItem item, PageWindow* page) {
  if (page == nullptr) return;
  GtkWindow* window = page->window();
  const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(page->webview(), command); };
  switch (item) {
    case PredefinedItem::Separator: return;
    case PredefinedItem::Copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedItem::Cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedItem::Paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedItem::SelectAll: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedItem::Undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedItem::Redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedItem::Minimize: return gtk_window_iconify(window);
    case PredefinedItem::Maximize:
      if (gtk_window_is_maximized(window)) return gtk_window_unmaximize(window);
      return gtk_window_maximize(window);
    // As the title bar's close button: the page and the program may still veto it.
    case PredefinedItem::CloseWindow: return gtk_window_close(window);
    case PredefinedItem::Quit:
      // Every window is asked to close, as if the user closed each; the run
      // ends with the last one, as it always does.
      for (PageWindow* each : m_windows()) gtk_window_close(each->window());
      return;
    case PredefinedItem::About:
      gtk_show_about_dialog(window, "program-name", g_get_application_name(), nullptr);
      return;
  }
}

}  // namespace wshell::gtk
