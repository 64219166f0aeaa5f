// The shell runtime: run() on any backend. It builds the application in
// order (plug-ins, the platform, the bridge and the built-in families, the
// page scripts), runs the ready step when the loop starts, routes every
// window event through the router to the pages and the listeners, closes what
// nothing vetoes, serves the pages' calls, and ends the loop when the last
// window has gone. No exception crosses into the backend: the first one stops
// the loop and becomes the run's error.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/bridge.h"
#include "shell/core/call_handler.h"
#include "shell/core/families/app_family.h"
#include "shell/core/families/builtin_families.h"
#include "shell/core/fatal.h"
#include "shell/core/labelled_windows.h"
#include "shell/core/lifecycle.h"
#include "shell/core/page_address.h"
#include "shell/core/page_api.h"
#include "shell/core/platform.h"
#include "shell/core/run.h"
#include "shell/core/worker_pool.h"

namespace wshell {

namespace {

constexpr int kOrdinaryExitCode = 0;

// Threads for the commands that run off the loop (opening a link waits for
// the system); more calls than this wait their turn.
constexpr int kBridgeWorkers = 4;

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

// A page window as the hooks and listeners see it: its label, and the title
// of the native window that bears the label now.
class ShellWindow final : public Window {
 public:
  ShellWindow(std::string label, Platform& platform) : m_label(std::move(label)), m_platform(platform) {}
  const std::string& label() const override { return m_label; }
  std::string title() const override {
    NativeWindow* native = m_platform.windows().window(m_label);
    return native == nullptr ? std::string() : native->title();
  }
  Result<void> setTitle(std::string_view title) override {
    NativeWindow* native = m_platform.windows().window(m_label);
    if (native == nullptr) return fail("the window has been destroyed");
    return native->setTitle(title);
  }

 private:
  std::string m_label;
  Platform& m_platform;
};

// Carries emitted events into the pages that listen while the page is still
// shown: one push per page and event, however many listeners it has there.
class PagePushes final : public EventSink {
 public:
  PagePushes(Platform& platform, const std::map<PageId, std::string>& shown)
      : m_platform(platform), m_shown(shown) {}

  void deliver(PageId page, const EmittedEvent& event, std::span<const ListenerRef> listeners) override {
    if (!m_shown.contains(page) || listeners.empty()) return;
    m_platform.evaluate(page, eventScript(event, listeners));
  }

 private:
  Platform& m_platform;
  const std::map<PageId, std::string>& m_shown;
};

// What exists once the platform runs: the services, the families, the bridge
// and what carries calls to it. Members go in reverse: the call handler (no
// reply reaches a page after it), the workers (waiting for the commands still
// running), the bridge, then the families they use.
class Session {
 public:
  Session(Platform& platform, AppBuilder& builder, const ApplicationContext& context,
          const std::map<PageId, std::string>& shown, std::string invokeKey)
      : m_pushes(platform, shown),
        m_folders(makeKnownFolders()),
        m_decoder(makeImageDecoder()),
        m_builtins(BuiltinServices{platform.windows(), *m_folders, *m_decoder, m_pushes, platform.menus()},
                   BuiltinSettings{appInfoOf(context, bundleTypeOfThisProcess(context.package.packageName)),
                                   kDevtools}),
        // No custom protocol serves pages here. The transport's scheme serves
        // none either, so it is not one: naming it would make any page at
        // http(s)://<scheme>.localhost, on any port, the application's own.
        m_bridge(accessOf(context), applicationBase(context.config.frontendUrl), {}, std::move(invokeKey),
                 familiesOf(builder)),
        m_workers(kBridgeWorkers),
        m_calls(m_bridge, m_workers, [&shown](PageId page) { return shown.contains(page); }) {}

  BuiltinFamilies& builtins() { return m_builtins; }
  CallHandler& calls() { return m_calls; }

 private:
  // The families the bridge dispatches to: the plug-ins, in registration
  // order, then the shell's built-in families.
  std::vector<CommandFamily*> familiesOf(AppBuilder& builder) {
    std::vector<CommandFamily*> families;
    for (auto& plugin : builder.plugins()) families.push_back(plugin.get());
    for (CommandFamily* family : m_builtins.families()) families.push_back(family);
    return families;
  }

  PagePushes m_pushes;
  std::unique_ptr<KnownFolders> m_folders;
  std::unique_ptr<ImageDecoder> m_decoder;
  BuiltinFamilies m_builtins;
  Bridge m_bridge;
  WorkerPool m_workers;
  CallHandler m_calls;
};

class ShellRuntime final : public App, public PlatformHost {
 public:
  ShellRuntime(AppBuilder builder, ApplicationContext context)
      : m_builder(std::move(builder)),
        m_context(std::move(context)),
        m_router(std::move(m_builder.windowEventListeners()),
                 [this](Window& window, const WindowEvent& event) {
                   return m_session->builtins().forwardWindowEvent(window.label(), event);
                 }) {}

  ~ShellRuntime() override {
    // The commands still running finish before the windows and the engine go.
    m_session.reset();
    m_platform.reset();
  }

  ShellRuntime(const ShellRuntime&) = delete;
  ShellRuntime& operator=(const ShellRuntime&) = delete;

  Result<int, RunError> run(const RunSettings& settings) {
    const auto& config = m_context.config;
    auto platform = startPlatform({.identifier = config.identifier,
                                   .displayName = config.displayName,
                                   .version = versionText(m_context.package.version),
                                   .frontendUrl = config.frontendUrl,
                                   .trustedCertificatePem = settings.trustedCertificatePem},
                                  *this);
    if (!platform) return RunError{RunError::Stage::Building, platform.error().message};
    m_platform = std::move(*platform);
    if (m_platform->handedOver()) return kOrdinaryExitCode;

    // A fresh key for this run, known only to the bridge and its page API.
    std::string invokeKey = generateInvokeKey();
    for (std::string& script : pageScripts(invokeKey)) m_platform->addPageScript(std::move(script));
    m_session = std::make_unique<Session>(*m_platform, m_builder, m_context, m_shownPages, std::move(invokeKey));

    m_platform->runLoop([this] { guarded([this] { ready(); }); });
    if (m_failure) std::rethrow_exception(m_failure);
    deliverExit(m_builder.plugins());
    return m_exitCode;
  }

  // App
  Window* getWebviewWindow(std::string_view label) override {
    NativeWindows& native = m_platform->windows();
    std::vector<std::string> labels = native.webviewLabels();
    std::vector<WebviewEntry> webviews;
    webviews.reserve(labels.size());
    for (const std::string& webview : labels) {
      NativeWebview* view = native.webview(webview);
      webviews.push_back({webview, view == nullptr ? nullptr : liveWindow(view->windowLabel())});
    }
    return findPageWindow(webviews, label);
  }

  // PlatformHost
  void windowEvent(std::string_view label, const WindowEvent& event) override {
    guarded([&] {
      ShellWindow* window = liveWindow(label);
      if (window == nullptr) return;
      if (m_router.deliver(*window, event) == CloseDecision::Close) m_platform->closeWindow(label);
      if (std::holds_alternative<event::Destroyed>(event)) forget(label);
    });
  }

  void pageCommitted(std::string_view label, PageId page) override {
    guarded([&] { m_shownPages.emplace(page, std::string(label)); });
  }

  void pageGone(PageId page) override {
    guarded([&] {
      if (m_shownPages.erase(page) > 0 && m_session) m_session->builtins().forgetPage(page);
    });
  }

  void webviewFailed(std::string_view, const Error& error) override {
    guarded([&] { throw FatalError(setupFailure(error.message)); });
  }

  void call(PageCall call, std::unique_ptr<CallReply> reply) override {
    guarded([&] { m_session->calls().handle(std::move(call), std::move(reply)); });
  }

  void menuActivated(MenuKey item) override {
    guarded([&] { m_session->builtins().menuActivated(item); });
  }

  void trayClicked(const TrayClick& click) override {
    guarded([&] { m_session->builtins().trayClicked(click); });
  }

  void activated() override {
    // Another launch asked for this client: its first window comes forward.
    guarded([&] {
      if (!m_windows.empty()) m_platform->presentWindow(m_windows.front()->label());
    });
  }

 private:
  std::vector<std::string> pageScripts(std::string_view invokeKey) {
    // The page API comes first: the plug-ins' scripts call it.
    std::vector<std::string> scripts{pageApiScript(invokeKey)};
    if (m_context.config.freezeObjectPrototype) scripts.emplace_back("Object.freeze(Object.prototype);");
    for (const auto& plugin : m_builder.plugins()) {
      if (!plugin->pageScript().empty()) scripts.emplace_back(plugin->pageScript());
    }
    return scripts;
  }

  void ready() {
    auto started = runReadyStep(
        m_context.config.windows, [this](const WindowRecord& record) { return createWindow(record); },
        m_builder.setupHook(), *this);
    if (!started) throw FatalError(started.error().message);
  }

  Result<void> createWindow(const WindowRecord& record) {
    const Url page = TRY(resolvePageUrl(record.url, m_context.config.frontendUrl));
    // Known before the window exists: its first events may come while it is made.
    m_windows.push_back(std::make_unique<ShellWindow>(record.label, *m_platform));
    auto created = m_platform->createWindow(record, page, m_context.defaultWindowIcon);
    if (!created) m_windows.pop_back();
    return created;
  }

  ShellWindow* liveWindow(std::string_view label) {
    return labelled(m_windows, label);
  }

  void forget(std::string_view label) {
    std::erase_if(m_windows, [&](const std::unique_ptr<ShellWindow>& window) { return window->label() == label; });
    // The last window is gone. Nothing vetoes the exit request.
    if (m_windows.empty()) {
      m_exitCode = kOrdinaryExitCode;
      m_platform->quitLoop();
    }
  }

  // The first exception stops the loop, and nothing is delivered after it.
  template <class Body>
  void guarded(Body&& body) {
    if (m_failure) return;
    try {
      body();
    } catch (...) {
      m_failure = std::current_exception();
      m_platform->quitLoop();
    }
  }

  AppBuilder m_builder;
  ApplicationContext m_context;
  EventRouter m_router;
  std::unique_ptr<Platform> m_platform;
  // The live page windows, in the order they were created.
  WindowList<ShellWindow> m_windows;
  // The documents the web views show now, with the label of their web view.
  std::map<PageId, std::string> m_shownPages;
  std::unique_ptr<Session> m_session;
  std::exception_ptr m_failure;
  int m_exitCode = kOrdinaryExitCode;
};

}  // namespace

Result<int, RunError> run(AppBuilder builder, ApplicationContext context, const RunSettings& settings) {
  if (auto initialized = initializePlugins(builder.plugins(), context.config.pluginSettings); !initialized)
    return RunError{RunError::Stage::Building, initialized.error().message};
  try {
    ShellRuntime runtime(std::move(builder), std::move(context));
    return runtime.run(settings);
  } catch (...) {
    return RunError{RunError::Stage::Running, caughtExceptionMessage()};
  }
}

}  // namespace wshell
