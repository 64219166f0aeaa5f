#include "shell/core/families/builtin_families.h"

namespace wshell {
namespace {

// `families` for the bridge, held by the compiler to the order of
// kBuiltinCommands: each once, in its place.
template <class... Families>
std::vector<CommandFamily*> registered(Families&... families) {
  static constexpr BuiltinFamily kOrder[] = {Families::kFamily...};
  static_assert(inRegistrationOrder(kOrder),
                "register every built-in family once, in the order of kBuiltinCommands (builtin_commands.h)");
  return {&families...};
}

}  // namespace

// `settings.app` is copied into m_app rather than moved, because m_path still reads its identifier
// afterwards.
BuiltinFamilies::BuiltinFamilies(const BuiltinServices& services, BuiltinSettings settings)
    : m_window(services.windows),
      m_webview(services.windows, settings.devtools),
      m_app(settings.app, m_registry),
      m_event(m_registry, services.events),
      m_path(services.folders, settings.app.identifier),
      m_image(m_resources, services.decoder, services.imageFiles),
      m_resourcesFamily(m_resources),
      m_menus(m_resources, services.menus, m_registry, services.events),
      m_menu(m_menus, services.windows),
      m_tray(m_menus) {}

std::vector<CommandFamily*> BuiltinFamilies::families() {
  return registered(m_window, m_webview, m_app, m_event, m_path, m_image, m_resourcesFamily, m_menu, m_tray);
}

void BuiltinFamilies::forgetPage(PageId page) {
  m_registry.forgetPage(page);
  m_resources.forgetPage(page);
}

}  // namespace wshell
