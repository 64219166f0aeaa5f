// What a page creates through a command (an image, a menu item, a tray icon)
// is a Resource, kept in the page's table (families/resource_table.h).
#pragma once

namespace wshell {

class Resource {
 public:
  virtual ~Resource() = default;
};

}  // namespace wshell
