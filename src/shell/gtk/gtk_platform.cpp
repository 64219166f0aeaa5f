// The platform on GTK 3 + WebKitGTK: the GLib main loop on the calling (main)
// thread, one application per user and identifier, the web engine, and the
// page windows, each a GTK window whose client area is its web view (with a
// menu bar above it when a page sets one), and the tray icons.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/labelled_windows.h"
#include "shell/core/platform.h"
#include "shell/gtk/engine.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_menus.h"
#include "shell/gtk/gtk_windowing.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/render_node.h"
#include "shell/gtk/single_instance.h"

namespace wshell {
namespace gtk {
namespace {

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(PlatformHost& host, const std::string& identifier)
      : m_host(host), m_instance(identifier), m_nativeWindows(m_windows.all()), m_menus(m_windows.all(), host) {
    m_instance.onActivate([this] { m_host.activated(); });
  }

  ~GtkPlatform() override {
    m_instance.onActivate({});
    // Windows go before the engine they use. They send no window event as they
    // go; their web views still report their last documents gone to the host,
    // which outlives the platform.
    m_windows.clear();
  }

  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Before the engine touches the data folder: a second launch only brings
  // the first one's window forward.
  bool handOverIfSecond() {
    if (!m_instance.isSecond()) return false;
    m_instance.activateFirst();
    m_handedOver = true;
    return true;
  }

  Result<void> startEngine(const PlatformSettings& settings) {
    auto engine = Engine::create({.identifier = settings.identifier,
                                  .frontendUrl = settings.frontendUrl,
                                  .trustedCertificatePem = settings.trustedCertificatePem},
                                 m_host);
    if (!engine) return engine.error();
    m_engine = std::move(*engine);
    return {};
  }

  bool handedOver() const override { return m_handedOver; }

  void addPageScript(std::string source) override { m_engine->addPageScript(source); }

  Result<void> createWindow(const WindowRecord& record, const Url& page, const IconImage& icon) override {
    auto window = PageWindow::create(record, page, icon, *m_engine, [this](PageWindow& source, const WindowEvent& event) {
      onWindowEvent(source, event);
    });
    if (!window) return window.error();
    m_windows.add(std::move(*window));
    return {};
  }

  void closeWindow(std::string_view label) override {
    if (PageWindow* window = m_windows.find(label)) window->close();
  }

  void presentWindow(std::string_view label) override {
    if (PageWindow* window = m_windows.find(label)) window->present();
  }

  NativeWindows& windows() override { return m_nativeWindows; }
  NativeMenus& menus() override { return m_menus; }

  void evaluate(PageId page, const std::string& script) override {
    for (const auto& window : m_windows.all()) evaluateInPage(window->webview(), page, script);
  }

  void runLoop(std::function<void()> ready) override {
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

  void quitLoop() override { g_main_loop_quit(m_loop.get()); }

 private:
  void onWindowEvent(PageWindow& window, const WindowEvent& event) {
    m_host.windowEvent(window.label(), event);
    if (std::holds_alternative<event::Destroyed>(event)) m_windows.retire(window);
  }

  PlatformHost& m_host;
  SingleInstance m_instance;
  bool m_handedOver = false;
  CHandle<GMainLoop, g_main_loop_unref> m_loop{g_main_loop_new(nullptr, FALSE)};
  std::function<void()> m_ready;
  std::unique_ptr<Engine> m_engine;
  KeptWindows<PageWindow> m_windows;
  GtkNativeWindows m_nativeWindows;
  GtkNativeMenus m_menus;
};

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Platform>> startPlatform(const PlatformSettings& settings, PlatformHost& host) {
  // Before GTK and the engine start threads of their own: this may change
  // the environment.
  gtk::chooseRenderer();
  // GTK reads no program arguments here; the display comes from the session.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for the windows");

  // The name the desktop shows for this application (its notifications).
  if (settings.displayName) g_set_application_name(settings.displayName->c_str());

  auto platform = std::make_unique<gtk::GtkPlatform>(host, settings.identifier);
  if (!platform->handOverIfSecond()) {
    if (auto started = platform->startEngine(settings); !started) return started.error();
  }
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace wshell
