#include "shell/win32/menus.h"

#include <utility>

#include "shell/core/dispatch.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/menu_bar.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

using Choice = MenuChoice;
using ChoiceReport = std::function<void(const MenuChoice&)>;

// The neutral key names (parseAccelerator) that are not a letter, a digit or
// F1 to F24, as virtual keys.
constexpr std::pair<std::string_view, UINT> kVirtualKeys[] = {
    {"Enter", VK_RETURN},     {"Escape", VK_ESCAPE},     {"Tab", VK_TAB},         {"Space", VK_SPACE},
    {"Backspace", VK_BACK},   {"Delete", VK_DELETE},     {"Insert", VK_INSERT},   {"Home", VK_HOME},
    {"End", VK_END},          {"PageUp", VK_PRIOR},      {"PageDown", VK_NEXT},   {"ArrowUp", VK_UP},
    {"ArrowDown", VK_DOWN},   {"ArrowLeft", VK_LEFT},    {"ArrowRight", VK_RIGHT}, {"Plus", VK_OEM_PLUS},
    {"Minus", VK_OEM_MINUS},  {"Comma", VK_OEM_COMMA},   {"Period", VK_OEM_PERIOD},
};

std::optional<UINT> virtualKeyOf(const std::string& key) {
  for (const auto& [name, code] : kVirtualKeys) {
    if (name == key) return code;
  }
  // Letters (upper case) and digits are their own virtual keys.
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    return static_cast<UINT>(key[0]);
  }
  // F1 to F24 (parseAccelerator takes no other).
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
      key.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  return std::nullopt;
}

// A key with the modifiers held with it.
struct KeyChord {
  UINT key = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  bool operator==(const KeyChord&) const = default;
};

std::optional<KeyChord> chordOf(const Accelerator& accelerator) {
  const std::optional<UINT> key = virtualKeyOf(accelerator.key);
  if (!key) return std::nullopt;
  return KeyChord{*key, accelerator.control, accelerator.shift, accelerator.alt, accelerator.super};
}

bool held(int key) { return GetKeyState(key) < 0; }

// The key `key` with the modifiers held now (the state of the message being handled).
KeyChord chordHeld(UINT key) {
  return KeyChord{key, held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU), held(VK_LWIN) || held(VK_RWIN)};
}

// How a Windows menu shows an accelerator, after a tab: "Ctrl+Shift+S".
std::string acceleratorText(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.control) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Win+";
  return text + accelerator.key;
}

// An item's text: `&` marks the mnemonic in a Win32 menu, so a page's `&` is doubled.
std::wstring itemText(const MenuItemView& view) {
  std::string text;
  for (char c : view.text) text += c == '&' ? std::string("&&") : std::string(1, c);
  if (view.accelerator) text += "\t" + acceleratorText(*view.accelerator);
  return toWide(text).value_or(L"");
}

// A Win32 menu built from a view, with what each of its items runs and the
// accelerators of its enabled items. The menu owns its submenus; the item
// images must outlive it, so they go after it.
class BuiltMenu {
 public:
  // A menu bar (`bar`) or a popup menu of the window labelled `label`.
  static Result<BuiltMenu> make(const std::vector<MenuItemView>& items, bool bar, std::string label) {
    BuiltMenu built;
    built.m_label = std::move(label);
    built.m_iconSize = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSMICON));
    built.m_menu.reset(bar ? CreateMenu() : CreatePopupMenu());
    if (!built.m_menu) return osError(GetLastError());
    TRY(built.fill(built.m_menu.get(), items, true));
    return built;
  }

  HMENU handle() const { return m_menu.get(); }

  const Choice* choice(UINT command) const {
    return command >= 1 && command <= m_choices.size() ? &m_choices[command - 1] : nullptr;
  }

  const Choice* accelerated(const KeyChord& chord) const {
    for (const auto& [keys, index] : m_accelerators) {
      if (keys == chord) return &m_choices[index];
    }
    return nullptr;
  }

 private:
  Result<void> fill(HMENU menu, const std::vector<MenuItemView>& items, bool enabled) {
    for (const MenuItemView& view : items) TRY(append(menu, view, enabled && view.enabled));
    return {};
  }

  // `enabled`: the item and every submenu above it are.
  Result<void> append(HMENU menu, const MenuItemView& view, bool enabled) {
    if (view.kind == MenuKind::Predefined && view.predefined == PredefinedItem::Separator) {
      if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) return osError(GetLastError());
      return {};
    }
    const std::wstring text = itemText(view);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    item.fType = MFT_STRING;
    item.fState = (view.enabled ? MFS_ENABLED : MFS_DISABLED) | (view.checked ? MFS_CHECKED : MFS_UNCHECKED);
    item.dwTypeData = const_cast<wchar_t*>(text.c_str());
    if (view.kind == MenuKind::Submenu) {
      MenuHandle submenu(CreatePopupMenu());
      if (!submenu) return osError(GetLastError());
      TRY(fill(submenu.get(), view.items, enabled));
      item.fMask |= MIIM_SUBMENU;
      item.hSubMenu = submenu.get();
      if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item)) {
        return osError(GetLastError());
      }
      submenu.giveUp();  // the menu's now
      return {};
    }
    m_choices.push_back(Choice{view.key, view.kind, view.predefined, m_label});
    item.fMask |= MIIM_ID;
    item.wID = static_cast<UINT>(m_choices.size());
    if (view.kind == MenuKind::Icon && view.icon) {
      // An icon that cannot be drawn leaves the item without a picture.
      if (auto bitmap = menuBitmapFromRgba(view.icon->rgba, view.icon->width, view.icon->height, m_iconSize)) {
        item.fMask |= MIIM_BITMAP;
        item.hbmpItem = bitmap->get();
        m_bitmaps.push_back(std::move(*bitmap));
      }
    }
    if (view.accelerator && enabled) {
      if (const std::optional<KeyChord> chord = chordOf(*view.accelerator)) {
        m_accelerators.emplace_back(*chord, m_choices.size() - 1);
      }
    }
    if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item)) {
      return osError(GetLastError());
    }
    return {};
  }

  std::string m_label;
  std::uint32_t m_iconSize = 16;
  std::vector<BitmapHandle> m_bitmaps;
  MenuHandle m_menu;
  // Item command n runs m_choices[n - 1].
  std::vector<Choice> m_choices;
  std::vector<std::pair<KeyChord, std::size_t>> m_accelerators;
};

class WindowMenuBar final : public MenuBar {
 public:
  WindowMenuBar(BuiltMenu menu, ChoiceReport report) : m_menu(std::move(menu)), m_report(std::move(report)) {}

  HMENU handle() const override { return m_menu.handle(); }

  void command(UINT id) override {
    if (const Choice* chosen = m_menu.choice(id)) run(*chosen);
  }

  bool keyDown(UINT virtualKey) override {
    const Choice* chosen = m_menu.accelerated(chordHeld(virtualKey));
    if (chosen == nullptr) return false;
    run(*chosen);
    return true;
  }

 private:
  void run(const Choice& choice) const { m_report(choice); }

  BuiltMenu m_menu;
  ChoiceReport m_report;
};

}  // namespace

Win32NativeMenus::Win32NativeMenus(PageWindows windows, PlatformHost& host)
    : MenusBase(host),
      m_windows(std::move(windows)),
      m_tray([report = trayClickLater()](MenuKey tray, MouseButton button, PhysicalPosition position) {
        // Answered at the loop's next turn: the menu it may open waits in a loop of its own.
        report(TrayClick{tray, button, position});
      }) {}

std::vector<std::string> Win32NativeMenus::windowLabelsImpl() const {
  std::vector<std::string> labels;
  for (PageWindow* window : m_windows()) {
    if (window->handle() != nullptr) labels.push_back(window->label());
  }
  return labels;
}

PageWindow* Win32NativeMenus::find(std::string_view label) const {
  for (PageWindow* window : m_windows()) {
    if (window->label() == label && window->handle() != nullptr) return window;
  }
  return nullptr;
}

Result<void> Win32NativeMenus::setWindowMenuImpl(std::string_view label, const MenuView* menu) {
  PageWindow* window = find(label);
  if (menu == nullptr) {
    window->setMenuBar(nullptr);
    return {};
  }
  BuiltMenu built = TRY(BuiltMenu::make(menu->items, true, std::string(label)));
  window->setMenuBar(std::make_unique<WindowMenuBar>(std::move(built), chooseLater()));
  return {};
}

Result<void> Win32NativeMenus::popupImpl(std::string_view label, const MenuView& menu,
                                         std::optional<PhysicalPosition> at) {
  PageWindow* window = find(label);
  POINT point{};
  if (at) {
    point = POINT{at->x, at->y};
    ClientToScreen(window->handle(), &point);
  } else {
    GetCursorPos(&point);
  }
  // Opened at the loop's next turn, so that the page has its answer first:
  // the menu waits for the user in a loop of its own.
  dispatchToLoop([alive = std::weak_ptr(m_alive), menu, label = std::string(label), owner = window->handle(), point] {
    if (auto menus = alive.lock(); menus && IsWindow(owner)) (*menus)->track(menu, label, owner, point);
  });
  return {};
}

void Win32NativeMenus::track(const MenuView& menu, const std::string& label, HWND owner, POINT at) {
  Result<BuiltMenu> built = BuiltMenu::make(menu.items, false, label);
  if (!built) return;
  // The owner must be the foreground window, or the menu stays open when
  // the user clicks elsewhere (a tray icon's menu above all).
  SetForegroundWindow(owner);
  const auto command = static_cast<UINT>(TrackPopupMenuEx(
      built->handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, owner, nullptr));
  // The owner's next message lets a second click on a tray icon open the menu again.
  PostMessageW(owner, WM_NULL, 0, 0);
  if (const Choice* chosen = built->choice(command)) choose(*chosen);
}

Result<void> Win32NativeMenus::setTrayImpl(MenuKey tray, const TrayView& view) { return m_tray.show(tray, view); }

void Win32NativeMenus::removeTrayImpl(MenuKey tray) { m_tray.remove(tray); }

void Win32NativeMenus::trayMenuImpl(MenuKey, const MenuView& menu, PhysicalPosition at) {
  if (m_tray.window() != nullptr) track(menu, "", m_tray.window(), POINT{at.x, at.y});
}

void Win32NativeMenus::runImpl(WindowAction action, std::string_view label) {
  PageWindow* page = find(label);
  HWND window = page->handle();
  const auto edit = [&](std::string_view command) {
    if (WebView* webview = page->webview()) webview->runEditingCommand(command);
  };
  switch (action) {
    case WindowAction::Copy: return edit("copy");
    case WindowAction::Cut: return edit("cut");
    case WindowAction::Paste: return edit("paste");
    case WindowAction::SelectAll: return edit("selectAll");
    case WindowAction::Undo: return edit("undo");
    case WindowAction::Redo: return edit("redo");
    case WindowAction::Minimize: ShowWindow(window, SW_MINIMIZE); return;
    case WindowAction::ToggleMaximize: ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE); return;
    case WindowAction::Close: PostMessageW(window, WM_CLOSE, 0, 0); return;
    case WindowAction::About: {
      const std::wstring name = toWide(m_applicationName).value_or(L"");
      const std::wstring caption = L"About " + name;
      MessageBoxW(window, name.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
      return;
    }
  }
}

}  // namespace wshell::win32
