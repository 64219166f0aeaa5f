// The half of the menus and tray icons (menus.h) that is the same on every
// platform, written once: what a chosen item runs (the core's item, or a
// predefined action on a window), which window that is, what a click on a
// tray icon opens and in which order, and the tray icons as the page last
// set them. A backend derives from MenusBase and completes it with the hooks
// below (the `*Impl` members), which build its native menus and tray icons
// and carry out a predefined action; it reports back the facts, an item
// chosen and a tray icon clicked, through chooseLater() and trayClickLater().
// On the run-loop thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/menus.h"
#include "shell/core/platform.h"

namespace wshell {

// What a predefined item does to one window. Quit is Close on every window,
// a separator does nothing.
enum class WindowAction { Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, ToggleMaximize, Close, About };

class MenusBase : public NativeMenus {
 public:
  ~MenusBase() override;
  MenusBase(const MenusBase&) = delete;
  MenusBase& operator=(const MenusBase&) = delete;

  Result<void> setWindowMenu(std::string_view label, const MenuView* menu) final;
  Result<void> popup(std::string_view label, const MenuView& menu, std::optional<PhysicalPosition> at) final;
  Result<void> setTray(MenuKey tray, const TrayView& view) final;
  void removeTray(MenuKey tray) final;

  // The user chose an item of a menu this backend shows (a bar, a popup, a
  // tray's menu, or an accelerator): a core item goes to the host; a
  // predefined one acts on the window whose menu holds it, a tray's menu
  // (empty label) on the first window, and on none when its window has gone.
  void choose(const MenuChoice& choice);
  // The user clicked a tray icon: the host hears the click first, then the
  // menu it asks for opens (a right click, or a left one where the tray says
  // so), as the tray showed it when it was clicked, so that a menu which
  // waits for the user in a loop of its own keeps no click from the page.
  void trayClicked(const TrayClick& click);

  // What a native menu keeps to report with: each runs the report at the
  // loop's next turn, never inside the toolkit's or the engine's own handler
  // (the core answers by rebuilding the very menu that is still handling
  // the click), and not at all once these menus are gone.
  std::function<void(const MenuChoice&)> chooseLater() const;
  std::function<void(const TrayClick&)> trayClickLater() const;

 protected:
  // `host` must outlive this.
  explicit MenusBase(PlatformHost& host);

  // --- The hooks a backend completes the base with ---

  // The labels of the live page windows, in the order they were made.
  virtual std::vector<std::string> windowLabelsImpl() const = 0;
  // As setWindowMenu and popup, for a live window's label. An item chosen
  // carries `label` in its MenuChoice.
  virtual Result<void> setWindowMenuImpl(std::string_view label, const MenuView* menu) = 0;
  virtual Result<void> popupImpl(std::string_view label, const MenuView& menu,
                                 std::optional<PhysicalPosition> at) = 0;
  // As setTray and removeTray; a click reaches trayClickLater().
  virtual Result<void> setTrayImpl(MenuKey tray, const TrayView& view) = 0;
  virtual void removeTrayImpl(MenuKey tray) = 0;
  // Opens the menu of the tray icon `tray` at `at` (a desktop position in
  // physical pixels, where it was clicked). An item chosen carries an empty
  // label in its MenuChoice.
  virtual void trayMenuImpl(MenuKey tray, const MenuView& menu, PhysicalPosition at) = 0;
  // Carries out `action` on the live window labelled `label`.
  virtual void runImpl(WindowAction action, std::string_view label) = 0;

 private:
  bool isLive(std::string_view label) const;

  PlatformHost& m_host;
  std::map<MenuKey, TrayView> m_trays;
  // Reports dispatched to the loop hold this weakly: after the menus go, they do nothing.
  std::shared_ptr<MenusBase*> m_alive;
};

}  // namespace wshell
