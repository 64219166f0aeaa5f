// run() on GTK 3 + WebKitGTK: builds the application, runs the GLib main
// loop on the calling (main) thread, creates the windows of the record when
// the loop is ready, serves the pages' command calls through the bridge and
// ends the process with the loop's exit code.
#include "core/run.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/bridge.h"
#include "core/families/builtin_families.h"
#include "core/families/bundle_type.h"
#include "core/fatal.h"
#include "core/lifecycle.h"
#include "engine.h"
#include "gobject_ptr.h"
#include "ipc_transport.h"
#include "loop_dispatch.h"
#include "native_windows.h"
#include "page_events.h"
#include "page_window.h"
#include "single_instance.h"

namespace wshell {
namespace gtk {
namespace {

constexpr int kOrdinaryExitCode = 0;

// Threads for the commands that run off the loop (opening a link waits for
// the system); more calls than this wait their turn.
constexpr int kBridgeWorkers = 4;

// The frontend location the bridge treats as the application's own: the
// record's URL, or the internal asset address when it gives none.
std::optional<Url> bridgeFrontend(const ApplicationContext& context) {
  if (context.config.frontendUrl) return context.config.frontendUrl;
  auto internal = Url::parse(kInternalAssetHttpUrl);
  return internal ? std::optional<Url>(std::move(*internal)) : std::nullopt;
}

// Developer tools are for builds that are debugged; no optimised build has them.
#ifdef NDEBUG
constexpr bool kDevtools = false;
#else
constexpr bool kDevtools = true;
#endif

// Without access-control data every command is refused.
std::shared_ptr<const AccessControl> accessOf(const ApplicationContext& context) {
  return context.accessControl ? context.accessControl : std::make_shared<const AccessControl>();
}

// Everything a run owns. Lives on the main thread only; callbacks from the
// loop reach it through the pointer GLib hands back.
class Runtime final : public App {
 public:
  Runtime(AppBuilder builder, ApplicationContext context, Engine engine, std::string invokeKey)
      : m_builder(std::move(builder)),
        m_context(std::move(context)),
        m_engine(std::move(engine)),
        m_router(std::move(m_builder.windowEventListeners()),
                 [this](Window& window, const WindowEvent& event) { return forwardToPages(window, event); }),
        m_loop(g_main_loop_new(nullptr, FALSE)),
        m_nativeWindows(m_windows),
        m_pageEvents(m_windows),
        m_folders(makeKnownFolders()),
        m_decoder(makeImageDecoder()),
        m_builtins(BuiltinServices{m_nativeWindows, *m_folders, *m_decoder, m_pageEvents},
                   BuiltinSettings{appInfoOf(m_context, bundleTypeOfThisProcess(m_context.package.packageName)),
                                   kDevtools}),
        // No custom protocol serves pages here. The transport's scheme serves
        // none either, so it is not one: naming it would make any page at
        // http(s)://wshell-ipc.localhost, on any port, the application's own.
        m_bridge(accessOf(m_context), bridgeFrontend(m_context), {}, std::move(invokeKey), commandFamilies()),
        m_workers(kBridgeWorkers),
        m_transport(m_engine.context(), m_bridge, m_workers) {}

  ~Runtime() override {
    if (m_releaseSource != 0) g_source_remove(m_releaseSource);
    // Windows go before the engine and the loop they use.
    m_pageWatches.clear();
    m_windows.clear();
    m_retired.clear();
  }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs the loop until the exit request; an exception raised inside the
  // loop (a fatal error, or any other) stops it and is rethrown here, outside
  // GLib's frames, for the entry to report.
  int runLoop() {
    g_idle_add_full(G_PRIORITY_HIGH, &Runtime::onReady, this, nullptr);
    g_main_loop_run(m_loop.get());
    if (m_failure) std::rethrow_exception(m_failure);
    return m_exitCode;
  }

  void deliverExitEvent() { deliverExit(m_builder.plugins()); }

  // Another launch asked for this client: its first window comes forward.
  void presentMainWindow() {
    if (!m_windows.empty()) m_windows.front()->present();
  }

  Window* getWebviewWindow(std::string_view label) override {
    std::vector<WebviewEntry> webviews;
    webviews.reserve(m_windows.size());
    for (const auto& window : m_windows) webviews.push_back({window->webviewLabel(), window.get()});
    return findPageWindow(webviews, label);
  }

 private:
  static gboolean onReady(gpointer self) {
    static_cast<Runtime*>(self)->guarded([](Runtime& runtime) { runtime.ready(); });
    return G_SOURCE_REMOVE;
  }

  void ready() {
    auto started = runReadyStep(
        m_context.config.windows, [this](const WindowRecord& record) { return createWindow(record); },
        m_builder.setupHook(), *this);
    if (!started) throw FatalError(started.error().message);
  }

  Result<void> createWindow(const WindowRecord& record) {
    auto page = resolvePageUrl(record.url, m_context.config.frontendUrl);
    if (!page) return page.error();
    auto window = PageWindow::create(record, *page, m_context.defaultWindowIcon, m_engine,
                                     [this](PageWindow& source, const WindowEvent& event) {
                                       guarded([&](Runtime& runtime) { runtime.onWindowEvent(source, event); });
                                     });
    if (!window) return window.error();
    // What a document registered goes with it.
    m_pageWatches.emplace(window->get(), std::make_unique<PageWatch>((*window)->webview(), [this](std::uint64_t gone) {
      m_builtins.forgetPage(gone);
    }));
    m_windows.push_back(std::move(*window));
    return {};
  }

  void onWindowEvent(PageWindow& window, const WindowEvent& event) {
    const CloseDecision decision = m_router.deliver(window, event);
    if (decision == CloseDecision::Close) window.close();
    if (std::holds_alternative<event::Destroyed>(event)) forget(window);
  }

  // The families the bridge dispatches to: the plug-ins, in registration
  // order, then the shell's built-in families.
  std::vector<CommandFamily*> commandFamilies() {
    std::vector<CommandFamily*> families;
    for (auto& plugin : m_builder.plugins()) families.push_back(plugin.get());
    for (CommandFamily* family : m_builtins.families()) families.push_back(family);
    return families;
  }

  // The shell's own handling of an event: it goes to the pages of the
  // window, and a close request is vetoed when a page there listens for it.
  bool forwardToPages(Window& window, const WindowEvent& event) {
    return m_builtins.forwardWindowEvent(window.label(), event);
  }

  // A destroyed window is still inside its own signal handler here, so it is
  // released once the loop is idle, not at once.
  void forget(PageWindow& window) {
    const auto held = std::find_if(m_windows.begin(), m_windows.end(),
                                   [&](const std::unique_ptr<PageWindow>& entry) { return entry.get() == &window; });
    if (held == m_windows.end()) return;
    // The window's page goes with it.
    if (const auto watch = m_pageWatches.find(&window); watch != m_pageWatches.end()) {
      watch->second->close();
      m_pageWatches.erase(watch);
    }
    m_retired.push_back(std::move(*held));
    m_windows.erase(held);
    if (m_releaseSource == 0) m_releaseSource = g_idle_add(&Runtime::onReleaseRetired, this);
    if (m_windows.empty()) requestExit();
  }

  static gboolean onReleaseRetired(gpointer self) {
    auto* runtime = static_cast<Runtime*>(self);
    runtime->m_releaseSource = 0;
    runtime->m_retired.clear();
    return G_SOURCE_REMOVE;
  }

  // The last window is gone. Nothing vetoes the exit request.
  void requestExit() {
    m_exitCode = kOrdinaryExitCode;
    g_main_loop_quit(m_loop.get());
  }

  // No exception may cross GLib's C frames: the first one stops the loop and
  // no further event is delivered.
  template <class Body>
  void guarded(Body&& body) {
    if (m_failure) return;
    try {
      body(*this);
    } catch (...) {
      m_failure = std::current_exception();
      g_main_loop_quit(m_loop.get());
    }
  }

  AppBuilder m_builder;
  ApplicationContext m_context;
  Engine m_engine;
  EventRouter m_router;
  CHandle<GMainLoop, g_main_loop_unref> m_loop;
  std::vector<std::unique_ptr<PageWindow>> m_windows;
  std::vector<std::unique_ptr<PageWindow>> m_retired;
  std::map<const PageWindow*, std::unique_ptr<PageWatch>> m_pageWatches;
  // The built-in families and the platform services they use.
  GtkNativeWindows m_nativeWindows;
  PageEventSink m_pageEvents;
  std::unique_ptr<KnownFolders> m_folders;
  std::unique_ptr<ImageDecoder> m_decoder;
  BuiltinFamilies m_builtins;
  guint m_releaseSource = 0;
  std::exception_ptr m_failure;
  int m_exitCode = kOrdinaryExitCode;
  // Declared last, so gone first: the transport (no reply reaches a page
  // after it), then the workers (waiting for the commands still running),
  // then the bridge; the families they use live in m_builder and m_builtins.
  Bridge m_bridge;
  WorkerPool m_workers;
  IpcTransport m_transport;
};

std::vector<std::string> pageScriptsOf(const ApplicationContext& context, AppBuilder& builder,
                                       std::string_view invokeKey) {
  // The page API comes first: the plug-ins' scripts call it.
  std::vector<std::string> scripts{IpcTransport::pageApiScript(invokeKey)};
  if (context.config.freezeObjectPrototype) scripts.emplace_back("Object.freeze(Object.prototype);");
  for (const auto& plugin : builder.plugins()) {
    if (!plugin->pageScript().empty()) scripts.emplace_back(plugin->pageScript());
  }
  return scripts;
}

}  // namespace
}  // namespace gtk

Result<void> run(AppBuilder builder, ApplicationContext context) {
  return run(std::move(builder), std::move(context), RunSettings{});
}

Result<void> run(AppBuilder builder, ApplicationContext context, const RunSettings& settings) {
  if (auto initialized = initializePlugins(builder.plugins(), context.config.pluginSettings); !initialized)
    return initialized;

  // GTK reads no program arguments here; the display comes from the session.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for the windows");

  // The name the desktop shows for this application (its notifications).
  if (context.config.displayName) g_set_application_name(context.config.displayName->c_str());

  // Before the engine touches the data folder: a second launch only brings
  // the first one's window forward.
  gtk::SingleInstance instance(context.config.identifier);
  if (instance.isSecond()) {
    instance.activateFirst();
    std::exit(gtk::kOrdinaryExitCode);
  }

  // A fresh key for this run, known only to the bridge and its page API.
  std::string invokeKey = generateInvokeKey();
  auto engine = gtk::Engine::create({.identifier = context.config.identifier,
                                     .frontendUrl = context.config.frontendUrl,
                                     .trustedCertificatePem = settings.trustedCertificatePem,
                                     .pageScripts = gtk::pageScriptsOf(context, builder, invokeKey)});
  if (!engine) return engine.error();

  int exitCode = 0;
  {
    gtk::Runtime runtime(std::move(builder), std::move(context), std::move(*engine), std::move(invokeKey));
    instance.onActivate([&runtime] { runtime.presentMainWindow(); });
    exitCode = runtime.runLoop();
    instance.onActivate({});
    runtime.deliverExitEvent();
  }
  // The loop has ended for good: the process ends here, not in the caller.
  std::exit(exitCode);
}

}  // namespace wshell
