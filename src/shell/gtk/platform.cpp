// The platform on GTK 3 + WebKitGTK: the base (platform_base.h) completed
// with the GLib main loop on the calling (main) thread, one application per
// user and identifier, the web engine, and the page windows, each a GTK
// window whose client area is its web view (with a menu bar above it when a
// page sets one), and the tray icons.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/platform_base.h"
#include "shell/gtk/engine.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/menus.h"
#include "shell/gtk/windowing.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/render_node.h"
#include "shell/gtk/single_instance.h"

namespace wshell {
namespace gtk {
namespace {

// The base's hooks on GTK. Every window it makes is a PageWindow.
class GtkPlatform final : public PlatformBase {
 public:
  GtkPlatform(PlatformHost& host, const std::string& identifier, std::string renderer)
      : PlatformBase(host),
        m_instance(identifier),
        m_menus([this] { return pageWindows(); }, host),
        m_renderer(std::move(renderer)) {
    m_instance.onActivate([this] { this->host().activated(); });
  }

  ~GtkPlatform() override {
    m_instance.onActivate({});
    // Their web views still report their last documents gone to the host,
    // which outlives the platform.
    releaseWindows();
  }

  NativeMenus& menus() override { return m_menus; }

 private:
  InstanceLock& instanceLockImpl() override { return m_instance; }

  Result<void> startImpl(const PlatformSettings& settings) override {
    m_engine = TRY(Engine::create({.identifier = settings.identifier,
                                   .frontendUrl = settings.frontendUrl,
                                   .trustedCertificatePem = settings.trustedCertificatePem,
                                   .product = settings.displayName.value_or(settings.identifier),
                                   .version = settings.version,
                                   .renderer = m_renderer},
                                  host()));
    return {};
  }

  void addPageScriptImpl(std::string source) override { m_engine->addPageScript(source); }

  Result<std::unique_ptr<BackendWindow>> makeWindowImpl(const WindowRecord& record, const Url& page,
                                                        const IconImage& icon, WindowEventSink sink) override {
    return makeBackendWindow<PageWindow>(record, page, icon, *m_engine, std::move(sink));
  }

  void runLoopImpl(std::function<void()> ready) override {
    m_ready = std::move(ready);
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) {
          auto* platform = static_cast<GtkPlatform*>(self);
          std::exchange(platform->m_ready, {})();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_main_loop_run(m_loop.get());
  }

  void quitLoopImpl() override { g_main_loop_quit(m_loop.get()); }

  std::vector<PageWindow*> pageWindows() const {
    std::vector<PageWindow*> windows;
    for (BackendWindow* window : liveWindows()) windows.push_back(static_cast<PageWindow*>(window));
    return windows;
  }

  SingleInstance m_instance;
  CHandle<GMainLoop, g_main_loop_unref> m_loop{g_main_loop_new(nullptr, FALSE)};
  std::function<void()> m_ready;
  std::unique_ptr<Engine> m_engine;
  GtkNativeMenus m_menus;
  std::string m_renderer;
};

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Platform>> startPlatform(const PlatformSettings& settings, PlatformHost& host) {
  // Before GTK and the engine start threads of their own: this may change
  // the environment.
  std::string renderer = gtk::chooseRenderer();
  // GTK reads no program arguments here; the display comes from the session.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for the windows");

  // The name the desktop shows for this application (its notifications).
  if (settings.displayName) g_set_application_name(settings.displayName->c_str());

  auto platform = std::make_unique<gtk::GtkPlatform>(host, settings.identifier, std::move(renderer));
  TRY(platform->start(settings));
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace wshell
