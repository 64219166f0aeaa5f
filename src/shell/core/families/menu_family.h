// The `menu` and `tray` command families: pages build menus from items
// (plain, check, icon, predefined, submenus), read and change them, show
// them as a window's menu bar or a popup, and put icons with a menu into the
// desktop's tray. Everything lives in the caller's resource table; the
// MenuBook shows it through the platform and carries activations and clicks
// back to the page that made the item or tray.
#pragma once

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/menu_model.h"
#include "shell/core/windowing.h"

namespace wshell {

class MenuFamily final : public BuiltinCommandFamily<BuiltinFamily::Menu> {
 public:
  // `book` and `windows` must outlive the family.
  MenuFamily(MenuBook& book, NativeWindows& windows) : m_book(book), m_windows(windows) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  MenuBook& m_book;
  NativeWindows& m_windows;
};

class TrayFamily final : public BuiltinCommandFamily<BuiltinFamily::Tray> {
 public:
  explicit TrayFamily(MenuBook& book) : m_book(book) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  MenuBook& m_book;
};

}  // namespace wshell
