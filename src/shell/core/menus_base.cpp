#include "shell/core/menus_base.h"

#include <algorithm>
#include <utility>

#include "shell/core/dispatch.h"

namespace wshell {
namespace {

Error noWindow(std::string_view label) { return fail("no window labelled `" + std::string(label) + "`"); }

// What a predefined item does to one window; nothing for Separator and Quit,
// which are not one window's.
std::optional<WindowAction> actionOf(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::Separator: return std::nullopt;
    case PredefinedItem::Copy: return WindowAction::Copy;
    case PredefinedItem::Cut: return WindowAction::Cut;
    case PredefinedItem::Paste: return WindowAction::Paste;
    case PredefinedItem::SelectAll: return WindowAction::SelectAll;
    case PredefinedItem::Undo: return WindowAction::Undo;
    case PredefinedItem::Redo: return WindowAction::Redo;
    case PredefinedItem::Minimize: return WindowAction::Minimize;
    case PredefinedItem::Maximize: return WindowAction::ToggleMaximize;
    // As the title bar's close button: the page and the program may still veto it.
    case PredefinedItem::CloseWindow: return WindowAction::Close;
    case PredefinedItem::Quit: return std::nullopt;
    case PredefinedItem::About: return WindowAction::About;
  }
  return std::nullopt;
}

}  // namespace

MenusBase::MenusBase(PlatformHost& host) : m_host(host), m_alive(std::make_shared<MenusBase*>(this)) {}

MenusBase::~MenusBase() { m_alive.reset(); }

bool MenusBase::isLive(std::string_view label) const {
  const std::vector<std::string> labels = windowLabelsImpl();
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

Result<void> MenusBase::setWindowMenu(std::string_view label, const MenuView* menu) {
  if (!isLive(label)) return noWindow(label);
  return setWindowMenuImpl(label, menu);
}

Result<void> MenusBase::popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) {
  if (!isLive(label)) return noWindow(label);
  return popupImpl(label, menu, at);
}

Result<void> MenusBase::setTray(MenuKey tray, const TrayView& view) {
  TRY(setTrayImpl(tray, view));
  m_trays[tray] = view;
  return {};
}

void MenusBase::removeTray(MenuKey tray) {
  m_trays.erase(tray);
  removeTrayImpl(tray);
}

void MenusBase::choose(const MenuChoice& choice) {
  if (choice.kind != MenuKind::Predefined) {
    m_host.menuActivated(choice.key);
    return;
  }
  const std::vector<std::string> labels = windowLabelsImpl();
  if (choice.predefined == PredefinedItem::Quit) {
    // Every window is asked to close, as if the user closed each; the run
    // ends with the last one, as it always does.
    for (const std::string& label : labels) runImpl(WindowAction::Close, label);
    return;
  }
  const std::optional<WindowAction> action = actionOf(choice.predefined);
  if (!action) return;
  // A tray's menu acts on the first window.
  if (choice.label.empty()) {
    if (!labels.empty()) runImpl(*action, labels.front());
    return;
  }
  if (std::find(labels.begin(), labels.end(), choice.label) != labels.end()) runImpl(*action, choice.label);
}

void MenusBase::trayClicked(const TrayClick& click) {
  const auto found = m_trays.find(click.tray);
  if (found == m_trays.end()) return;
  const TrayView& view = found->second;
  const bool wantsMenu =
      click.button == MouseButton::Right || (click.button == MouseButton::Left && view.menuOnLeftClick);
  // Copied: the page may change the tray on its click, and while its menu is open.
  const std::optional<MenuView> menu = wantsMenu ? view.menu : std::nullopt;
  m_host.trayClicked(click);
  if (menu) trayMenuImpl(click.tray, *menu, click.position);
}

std::function<void(const MenuChoice&)> MenusBase::chooseLater() const {
  return [alive = std::weak_ptr(m_alive)](const MenuChoice& choice) {
    dispatchToLoop([alive, choice] {
      if (auto menus = alive.lock()) (*menus)->choose(choice);
    });
  };
}

std::function<void(const TrayClick&)> MenusBase::trayClickLater() const {
  return [alive = std::weak_ptr(m_alive)](const TrayClick& click) {
    dispatchToLoop([alive, click] {
      if (auto menus = alive.lock()) (*menus)->trayClicked(click);
    });
  };
}

}  // namespace wshell
