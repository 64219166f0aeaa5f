// Menus and tray icons on Windows: not built yet. Every request that would
// show one is refused with a text of its own, so that a page learns it at
// once; removing what was never shown succeeds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/menus.h"

namespace wshell::win32 {

// What every request that would show a menu or a tray icon is refused with.
inline constexpr std::string_view kNoMenus = "menus and tray icons are not available in the Windows edition";

class Win32NativeMenus final : public NativeMenus {
 public:
  Result<void> setWindowMenu(std::string_view, const MenuView* menu) override {
    if (menu == nullptr) return {};
    return fail(std::string(kNoMenus));
  }
  Result<void> popup(std::string_view, const MenuView&, std::optional<PhysicalPosition>) override {
    return fail(std::string(kNoMenus));
  }
  Result<void> setTray(MenuKey, const TrayView&) override { return fail(std::string(kNoMenus)); }
  void removeTray(MenuKey) override {}
};

}  // namespace wshell::win32
