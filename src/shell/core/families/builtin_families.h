// The window shell's built-in command families of this part of the bridge
// (window, webview, app, event, path, image, resources, menu, tray) with the
// state they share: the per-page resource tables, the event registry and the
// menu book. The backend
// supplies the platform services, registers families() with the bridge,
// sends every window event through forwardWindowEvent() and reports every
// page that goes (a new document, a closed web view) to forgetPage(), and
// every menu activation and tray click to menuActivated() and trayClicked().
#pragma once

#include <vector>

#include "shell/core/command.h"
#include "shell/core/events.h"
#include "shell/core/families/app_family.h"
#include "shell/core/families/event_family.h"
#include "shell/core/families/event_registry.h"
#include "shell/core/families/page_images.h"
#include "shell/core/families/image_family.h"
#include "shell/core/known_folders.h"
#include "shell/core/families/menu_family.h"
#include "shell/core/families/menu_model.h"
#include "shell/core/windowing.h"
#include "shell/core/families/path_family.h"
#include "shell/core/families/resource_table.h"
#include "shell/core/families/resources_family.h"
#include "shell/core/families/window_family.h"

namespace wshell {

// What the platform provides; every service must outlive the families.
struct BuiltinServices {
  NativeWindows& windows;
  const KnownFolders& folders;
  const ImageDecoder& decoder;
  EventSink& events;
  NativeMenus& menus;
  // How image|from_path reads a file; the fuzz targets give one that reads none.
  ImageFileReader imageFiles = readImageFile;
};

struct BuiltinSettings {
  AppInfo app;
  // Whether internal_toggle_devtools may open the developer tools.
  bool devtools = false;
};

class BuiltinFamilies {
 public:
  BuiltinFamilies(const BuiltinServices& services, BuiltinSettings settings);
  BuiltinFamilies(const BuiltinFamilies&) = delete;
  BuiltinFamilies& operator=(const BuiltinFamilies&) = delete;

  // For the bridge; they live as long as this object.
  std::vector<CommandFamily*> families();

  // The shell's own handling of a window event (see EventFamily).
  bool forwardWindowEvent(std::string_view windowLabel, const WindowEvent& event) {
    return m_event.forwardWindowEvent(windowLabel, event);
  }

  void menuActivated(MenuKey item) { m_menus.activated(item); }
  void trayClicked(const TrayClick& click) { m_menus.trayClicked(click); }

  // Drops the page's listeners and resources.
  void forgetPage(PageId page);

 private:
  ResourceTable m_resources;
  EventRegistry m_registry;
  WindowFamily m_window;
  WebviewFamily m_webview;
  AppFamily m_app;
  EventFamily m_event;
  PathFamily m_path;
  ImageFamily m_image;
  ResourcesFamily m_resourcesFamily;
  MenuBook m_menus;
  MenuFamily m_menu;
  TrayFamily m_tray;
};

}  // namespace wshell
