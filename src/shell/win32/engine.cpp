// The web engine of the Windows edition on WebView2: one environment for the
// run (the browsing-data folder LocalAppData\<identifier>, the bridge's
// scheme), and for each window a controller filling its client area, with
// the page scripts, the bridge's transport, the documents it commits and
// leaves reported to the host, files dragged over the page reported to the
// window (drop_watch.h), no second window, and the per-host certificate
// trust of demo and test builds.
//
// Environment and controller are made asynchronously by WebView2, so a web
// view is handed out at once and finishes building on the loop: until its
// controller exists, its bounds, focus and developer tools wait in it, and
// its start page is navigated to only once every page script is in place.
// What can be known before that is: a missing loader DLL, no runtime found
// by the loader, or the environment refused at once; then the missing-runtime
// dialog is shown and the creation fails with its error. A failure that
// comes later, from the loop (the environment or the controller not made,
// a page script or the bridge's filter refused, the start page not
// navigated to), ends the run the same way through the host
// (webviewFailed): a window without a web view is of no use, and a blank
// one left open would say nothing. The missing-runtime dialog comes first
// when the runtime was not found after all.
//
// When the engine's processes end, the view recovers by itself as the
// user-services base says (UserServicesBase::processEnded, within the
// bounds of process_recovery.h): a page whose render process ended is
// reloaded; a browser process that ended takes the environment and the
// controller with it, so both are made anew and the start page loaded again;
// after repeated ends the error page says so instead.
//
// What a page may make the window do (downloads, the password dialog,
// permissions, print, the context menu, keys, zoom, the error page) is the
// core's user policy and user-services base, carried out by each view's
// UserServices (user_services.h, error_page.h).
#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/page_address.h"
#include "shell/core/page_track.h"
#include "shell/core/process_recovery.h"
#include "shell/core/user_policy.h"
#include "shell/core/user_services.h"
#include "shell/win32/com_result.h"
#include "shell/win32/drop_watch.h"
#include "shell/win32/user_services.h"
#include "shell/win32/web_engine.h"
#include "shell/core/certificate_trust.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/webview2_diagnostics.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_options.h"
#include "shell/win32/ipc_transport.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// What the loader and the environment report when no runtime is installed
// for this user.
constexpr HRESULT kRuntimeNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

Error missingRuntime() {
  showMissingRuntimeDialog();
  return fail(std::string(kMissingRuntimeError));
}

// LocalAppData\<identifier>; nothing when the known folder cannot be had,
// and the runtime's own default location applies instead. The runtime makes
// the folder when it is missing.
std::optional<std::wstring> browsingDataFolder(const std::string& identifier) {
  const auto name = toWide(identifier);
  if (!name || name->empty()) return std::nullopt;
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  std::optional<std::wstring> folder;
  if (SUCCEEDED(result) && raw != nullptr) folder = std::wstring(raw) + L"\\" + *name;
  CoTaskMemFree(raw);
  return folder;
}

// How a process ended, as the diagnostics page names it; the reason is
// ICoreWebView2ProcessFailedEventArgs2's.
ProcessEnd endOf(ICoreWebView2ProcessFailedEventArgs& args) {
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> withReason;
  args.QueryInterface(__uuidof(ICoreWebView2ProcessFailedEventArgs2), reinterpret_cast<void**>(withReason.put()));
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  if (!withReason || FAILED(withReason->get_Reason(&reason))) return ProcessEnd::Other;
  switch (reason) {
    case COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED: return ProcessEnd::Crashed;
    case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY: return ProcessEnd::OutOfMemory;
    case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED: return ProcessEnd::Killed;
    default: return ProcessEnd::Other;
  }
}

// A failure the engine reported: the missing runtime's after its dialog.
Error failureOf(HRESULT result) { return result == kRuntimeNotFound ? missingRuntime() : comError(result); }

// WebView2 gives `window.open` a stand-in window object when the host handles
// the request without a window ("the opened WindowProxy is for an testing
// window object and no window loads"), so a page cannot tell that nothing
// opened. WebKit answers null, as a browser's pop-up blocker does: this
// script makes WebView2 answer the same, after the request has been made
// (and handled: no window).
constexpr wchar_t kWindowOpenScript[] =
    LR"JS((() => {
  const request = window.open;
  window.open = function open() {
    request.apply(this, arguments);
    return null;
  };
})();)JS";

// What the engine and its web views share; it lives as long as the last of them.
class EngineState : public std::enable_shared_from_this<EngineState> {
 public:
  using Waiter = std::function<void(HRESULT, const ComPtr<ICoreWebView2Environment>&)>;

  EngineState(const WebEngineSettings& settings, PlatformHost& host)
      : m_identifier(settings.identifier),
        m_trust(settings.frontendUrl, settings.trustedCertificatePem),
        m_service(settings.frontendUrl),
        m_link(std::make_shared<HostLink>(host)),
        m_diagnostics(ProgramFacts{settings.product, settings.version, settings.frontendUrl, Clock::now()},
                      makeFacts(settings.identifier)) {}

  const std::shared_ptr<HostLink>& link() const { return m_link; }
  PlatformHost* host() const { return m_link->host(); }
  std::vector<std::wstring>& scripts() { return m_scripts; }

  const CertificateTrust& trust() const { return m_trust; }
  const ServiceOrigin& service() const { return m_service; }
  // The run's facts and incidents, for the diagnostics page of every view.
  RunDiagnostics& diagnostics() { return m_diagnostics; }

  // Starts making the environment, once per run. An error means the
  // environment will not be made (the missing runtime's after its dialog).
  Result<void> start() {
    switch (m_stage) {
      case Stage::Creating:
      case Stage::Ready:
        return {};
      case Stage::Failed:
        return failureOf(m_failure);
      case Stage::NotStarted:
        break;
    }
    // WebView2 calls back on a single-threaded apartment: the loop's thread
    // enters one here and stays in it for the rest of the process, since the
    // runtime's objects may be released until the very end.
    TRY(comResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));

    const auto loader = loadWebView2Loader();
    if (!loader) return missingRuntime();
    TaskString version;
    if (FAILED(loader->availableVersion(nullptr, version.put())) || version.empty()) return missingRuntime();

    const auto folder = browsingDataFolder(m_identifier);
    const auto options = makeEnvironmentOptions({CustomScheme{std::wstring(kCallSchemeWide), {L"*"}}});
    m_stage = Stage::Creating;
    std::weak_ptr<EngineState> weak = weak_from_this();
    const HRESULT created =
        loader->createEnvironment(nullptr, folder ? folder->c_str() : nullptr, options.get(),
                                  makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                      [weak](HRESULT result, ICoreWebView2Environment* environment) {
                                        if (auto state = weak.lock()) state->environmentMade(result, environment);
                                        return S_OK;
                                      })
                                      .get());
    if (FAILED(created)) {
      m_stage = Stage::Failed;
      m_failure = created;
    }
    // Refused at once, or (in some loaders) reported through the handler
    // before the call returned: the window's creation fails with it.
    if (m_stage == Stage::Failed) return failureOf(m_failure);
    return {};
  }

  // The browser process behind `environment` has ended, and the environment
  // with it: the next start() makes a new one.
  void environmentLost(const ComPtr<ICoreWebView2Environment>& environment) {
    if (m_stage != Stage::Ready || m_environment.get() != environment.get()) return;
    m_environment.reset();
    m_stage = Stage::NotStarted;
  }

  // `waiter` runs on the loop once the environment is made or has failed
  // (at once when that is known already).
  void whenReady(Waiter waiter) {
    if (m_stage == Stage::Creating) {
      m_waiting.push_back(std::move(waiter));
    } else {
      waiter(m_stage == Stage::Ready ? S_OK : m_failure, m_environment);
    }
  }

  void detach() { m_link->detach(); }

 private:
  enum class Stage { NotStarted, Creating, Ready, Failed };

  std::unique_ptr<DiagnosticsHooks> makeFacts(const std::string& identifier) {
    const auto folder = browsingDataFolder(identifier);
    auto facts = std::make_unique<WebView2Diagnostics>(
        folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt);
    m_facts = facts.get();
    return facts;
  }

  void environmentMade(HRESULT result, ICoreWebView2Environment* environment) {
    if (m_stage != Stage::Creating) return;
    if (SUCCEEDED(result) && environment != nullptr) {
      m_environment = ComPtr<ICoreWebView2Environment>::share(environment);
      m_stage = Stage::Ready;
      m_facts->environmentMade(*environment);
    } else {
      m_failure = FAILED(result) ? result : E_UNEXPECTED;
      m_stage = Stage::Failed;
    }
    for (auto& waiter : std::exchange(m_waiting, {})) waiter(m_stage == Stage::Ready ? S_OK : m_failure, m_environment);
  }

  std::string m_identifier;
  CertificateTrust m_trust;
  ServiceOrigin m_service;
  std::shared_ptr<HostLink> m_link;
  std::vector<std::wstring> m_scripts;
  Stage m_stage = Stage::NotStarted;
  HRESULT m_failure = S_OK;
  ComPtr<ICoreWebView2Environment> m_environment;
  std::vector<Waiter> m_waiting;
  WebView2Diagnostics* m_facts = nullptr;  // owned by m_diagnostics
  RunDiagnostics m_diagnostics;
};

// One web view as it is built and lives. Every handler WebView2 holds refers
// to it weakly: one that fires after the view has gone does nothing.
class ViewState : public std::enable_shared_from_this<ViewState> {
 public:
  ViewState(std::shared_ptr<EngineState> engine, HWND parent, std::string label, const Url& page,
            std::wstring address, WindowEventSink drags)
      : m_engine(std::move(engine)),
        m_parent(parent),
        m_drops(m_engine->service(), std::move(drags)),
        m_track(m_engine->link(), std::move(label)),
        m_startPage(page.str()),
        m_page(std::move(address)),
        m_scripts(m_engine->scripts()) {
    m_scripts.emplace_back(kWindowOpenScript);
    // No frame but the service's prints (WebView2 raises no print event).
    if (const auto& origin = m_engine->service().origin(); !origin.empty()) {
      if (auto script = toWide(frameLocksScript(origin))) m_scripts.push_back(std::move(*script));
    }
    m_scripts.emplace_back(dragReportScript());
  }

  void start() {
    std::weak_ptr<ViewState> weak = weak_from_this();
    m_engine->whenReady([weak](HRESULT result, const ComPtr<ICoreWebView2Environment>& environment) {
      if (auto view = weak.lock()) view->environmentReady(result, environment);
    });
  }

  // The view is released: its document goes with it.
  void close() {
    m_closed = true;
    m_drops.disconnect();
    m_track.closed();
    m_services.reset();
    if (m_controller) m_controller->Close();
    m_webview.reset();
    m_controller.reset();
  }

  void setBounds(const RECT& area) {
    m_bounds = area;
    if (m_controller) m_controller->put_Bounds(area);
  }

  void evaluate(PageId page, const std::string& script) {
    if (!m_webview || page == 0 || page != m_track.current()) return;
    const auto source = toWide(script);
    if (!source) return;
    m_webview->ExecuteScript(
        source->c_str(),
        makeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; }).get());
  }

  void focus() {
    m_focusWanted = true;
    if (m_controller) m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // "The app should call NotifyParentWindowPositionChanged when the parent
  // window moves": the engine places its pop-ups (drop-down lists, date
  // pickers, the input method's candidate window) from where it last knew
  // the window to be.
  void parentMoved() {
    if (m_controller) m_controller->NotifyParentWindowPositionChanged();
  }

  // A minimised window's page is hidden, so that it stops drawing and the
  // engine may lower its work; WebView2 leaves that to the host.
  void setVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    if (m_controller) m_controller->put_IsVisible(visible ? TRUE : FALSE);
  }

  void toggleDevtools() {
    m_devtoolsWanted = true;
    if (m_webview) openDevtools();
  }

  // The engine's own editing command, through the DevTools protocol: WebView2
  // has no call of its own for one, and a script's document.execCommand may
  // not paste. The command goes with a key event, as the engine's keys send
  // their commands; the key itself names nothing.
  void runEditingCommand(std::string_view command) {
    if (!m_webview) return;
    const auto parameters = toWide(R"({"type":"rawKeyDown","commands":[")" + std::string(command) + R"("]})");
    if (!parameters) return;
    m_webview->CallDevToolsProtocolMethod(
        L"Input.dispatchKeyEvent", parameters->c_str(),
        makeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })
            .get());
  }

 private:
  // The web view cannot be set up: the run ends with `error`, once.
  void setupFailed(const Error& error) {
    if (m_failed || m_closed) return;
    m_failed = true;
    if (PlatformHost* host = m_engine->host()) host->webviewFailed(m_track.label(), error);
  }
  void setupFailed(HRESULT result) {
    if (m_failed || m_closed) return;
    setupFailed(failureOf(result));
  }

  void environmentReady(HRESULT result, const ComPtr<ICoreWebView2Environment>& environment) {
    if (m_closed) return;
    if (FAILED(result)) {
      setupFailed(result);
      return;
    }
    m_environment = environment;
    std::weak_ptr<ViewState> weak = weak_from_this();
    const HRESULT asked = environment->CreateCoreWebView2Controller(
        m_parent, makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                      [weak](HRESULT made, ICoreWebView2Controller* controller) {
                        auto view = weak.lock();
                        if (view && !view->m_closed) {
                          view->controllerMade(made, controller);
                        } else if (controller != nullptr) {
                          controller->Close();  // made for a view that has gone meanwhile
                        }
                        return S_OK;
                      })
                      .get());
    if (FAILED(asked)) setupFailed(asked);
  }

  void controllerMade(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr) {
      setupFailed(FAILED(result) ? result : E_UNEXPECTED);
      return;
    }
    m_controller = ComPtr<ICoreWebView2Controller>::share(controller);
    if (FAILED(m_controller->get_CoreWebView2(m_webview.put())) || !m_webview) {
      setupFailed(E_UNEXPECTED);
      return;
    }
    m_services = std::make_shared<UserServices>(m_parent, m_controller, m_webview, m_engine->service(), m_recovery,
                                               m_engine->diagnostics());
    applySettings();
    if (!m_bounds) {
      RECT area{};
      GetClientRect(m_parent, &area);
      m_bounds = area;
    }
    m_controller->put_Bounds(*m_bounds);
    if (!m_visible) m_controller->put_IsVisible(FALSE);
    if (const HRESULT listening = listen(); FAILED(listening)) {
      setupFailed(listening);
      return;
    }
    if (m_focusWanted) m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (m_devtoolsWanted) openDevtools();
    addScriptsThenNavigate();
  }

  void applySettings() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(m_webview->get_Settings(settings.put())) || !settings) return;
    m_services->applySettings(*settings.get());
    // Developer tools stay off (no F12, no "Inspect") until a build that
    // allows them asks for them (toggleDevtools).
    settings->put_AreDevToolsEnabled(FALSE);
  }

  void openDevtools() {
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(m_webview->get_Settings(settings.put())) && settings) settings->put_AreDevToolsEnabled(TRUE);
    // WebView2 can open its tools (or bring them forward) but not close
    // them: the user closes their window.
    m_webview->OpenDevToolsWindow();
  }

  // A handler that runs `method` of this view while it lives and is open;
  // one that fires later does nothing, and WebView2 does its default.
  template <class Interface, class... Args>
  ComPtr<Interface> bound(void (ViewState::*method)(Args...)) {
    std::weak_ptr<ViewState> weak = weak_from_this();
    return makeHandler<Interface>([weak, method](Args... args) {
      if (auto view = weak.lock(); view && !view->m_closed) (view.get()->*method)(args...);
      return S_OK;
    });
  }

  // What the view listens to; a failure is one the bridge cannot do without.
  HRESULT listen() {
    EventRegistrationToken token{};
    auto refuseInternal = makeHandler<ICoreWebView2NavigationStartingEventHandler>(&refuseInternalAddress);
    m_webview->add_NavigationStarting(refuseInternal.get(), &token);
    m_webview->add_FrameNavigationStarting(refuseInternal.get(), &token);
    m_webview->add_ContentLoading(bound<ICoreWebView2ContentLoadingEventHandler>(&ViewState::onContentLoading).get(),
                                  &token);
    m_webview->add_ProcessFailed(bound<ICoreWebView2ProcessFailedEventHandler>(&ViewState::onProcessFailed).get(),
                                 &token);
    m_webview->add_NewWindowRequested(makeHandler<ICoreWebView2NewWindowRequestedEventHandler>(&openNoWindow).get(),
                                      &token);
    // The bridge (ipc_transport.h). A closed view's requests fail:
    // nothing answers the scheme.
    const std::wstring filter(kCallRequestFilter);
    if (auto withSourceKinds = m_webview.query<ICoreWebView2_22>()) {
      // Every frame's calls, whatever its origin ("will let the event to
      // fire for all iframes on the document"), so that a frame of another
      // origin gets the access table's refusal and a service frame inside
      // another page keeps the bridge. Documents only: a worker belongs to
      // no one window, and no worker has the invoke key.
      TRY(comResult(withSourceKinds->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT)));
    } else {
      // A runtime older than the filter with source kinds: this one fires
      // "only for the main frame and its same-origin iframes", so calls from
      // other frames fail as fetches instead of being refused.
      TRY(comResult(m_webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)));
    }
    TRY(comResult(m_webview->add_WebResourceRequested(
        bound<ICoreWebView2WebResourceRequestedEventHandler>(&ViewState::onResourceRequested).get(), &token)));
    m_webview->add_WebMessageReceived(
        bound<ICoreWebView2WebMessageReceivedEventHandler>(&ViewState::onWebMessage).get(), &token);
    if (auto withCertificates = m_webview.query<ICoreWebView2_14>()) {
      withCertificates->add_ServerCertificateErrorDetected(
          bound<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(&ViewState::onCertificateError).get(), &token);
    }
    return m_services->listen();
  }

  // No document, top-level or in a frame, comes from the internal asset
  // address (isInternalAssetAddress): those navigations, and redirects
  // there, are cancelled before a request is sent.
  static HRESULT refuseInternalAddress(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    TaskString uri;
    if (SUCCEEDED(args->get_Uri(uri.put())) && isInternalAssetAddress(toUtf8(uri.view()))) args->put_Cancel(TRUE);
    return S_OK;
  }

  // Never a second window: a request for one is handled by opening none.
  // Links meant for a new window reach the user's browser through the
  // link-opening page script instead; anything else (window.open, a form
  // with a target) opens nothing, as on GTK, whose web view opens no window
  // that the shell does not make.
  static HRESULT openNoWindow(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (decide({.kind = RequestKind::NewWindow}) != UserAction::Allow) args->put_Handled(TRUE);
    return S_OK;
  }

  // A new document in the top frame (never for a same-document navigation).
  void onContentLoading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
    m_drops.documentChanged();
    m_track.committed();
  }

  // A step of a drag of files over the page, from the drag script.
  void onWebMessage(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    const RECT bounds = m_bounds.value_or(RECT{});
    m_drops.messageReceived(args, POINT{bounds.left, bounds.top});
  }

  // The document is gone with its process, and the view brings the page
  // back (within the recovery's bounds). A frame's process, or an
  // unresponsive one, leaves the document there; other processes WebView2
  // starts again itself.
  void onProcessFailed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    const ProcessEnd end = endOf(*args);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      // "A new render process is created automatically and navigated to an
      // error page. You can use the `Reload` method to try to recover."
      m_track.processGone();
      if (m_services->processEnded(end) == Recovery::Reload) {
        m_webview->Reload();
      } else {
        showErrorPage(true);
      }
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      // "The WebView automatically moves to the Closed state. The app has to
      // recreate a new WebView to recover from this failure."
      m_track.closed();
      m_afterRestart = m_services->processEnded(end);
      m_services.reset();
      // Released on the loop's next turn, not inside the controller's own event.
      dispatchToLoop([old = std::exchange(m_controller, {}), webview = std::exchange(m_webview, {})] {
        if (old) old->Close();
      });
      m_engine->environmentLost(m_environment);
      m_environment.reset();
      if (auto started = m_engine->start(); !started) {
        setupFailed(started.error());
        return;
      }
      start();
    }
  }

  // The page whose processes keep ending is not loaded again: the shell's
  // error page says so, and its Retry link loads that page (the start page
  // in a new web view).
  void showErrorPage(bool current) {
    TaskString page;
    if (!current || FAILED(m_webview->get_Source(page.put())) || page.view().empty()) {
      m_services->showProcessGone(m_startPage);
    } else {
      m_services->showProcessGone(toUtf8(page.view()));
    }
  }

  void onResourceRequested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
    takeCallRequest(m_engine->link(), m_environment, args, m_track.label(), m_track.current());
  }

  // One certificate for one host: every other host, and any other
  // certificate for this one, is verified by the runtime as always.
  void onCertificateError(ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
    TaskString uri;
    TaskString pem;
    ComPtr<ICoreWebView2Certificate> certificate;
    const bool trusted = SUCCEEDED(args->get_RequestUri(uri.put())) &&
                         SUCCEEDED(args->get_ServerCertificate(certificate.put())) && certificate &&
                         SUCCEEDED(certificate->ToPemEncoding(pem.put())) &&
                         m_engine->trust().trusts(toUtf8(uri.view()), toUtf8(pem.view()));
    // Never the runtime's default, its warning page with a way to go on
    // regardless: a certificate error cannot be bypassed.
    args->put_Action(trusted ? COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW
                             : COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
  }

  // The page scripts go in first, in order; the start page is navigated to
  // once WebView2 has taken every one, so that its first document has them.
  // AddScriptToExecuteOnDocumentCreated adds a script to the top document
  // and to every frame: the frame objects of this SDK have no call of their
  // own for it.
  void addScriptsThenNavigate() {
    m_scriptsPending = m_scripts.size();
    if (m_scriptsPending == 0) {
      navigate();
      return;
    }
    for (const auto& script : m_scripts) {
      const HRESULT asked = m_webview->AddScriptToExecuteOnDocumentCreated(
          script.c_str(),
          bound<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(&ViewState::scriptAdded).get());
      if (FAILED(asked)) scriptAdded(asked, nullptr);
    }
  }

  // A page without the page API would be a page without the bridge, and
  // one without the link-opening script would lose its new-window links:
  // no page is shown without every script.
  void scriptAdded(HRESULT result, LPCWSTR) {
    if (m_scriptsPending == 0) return;
    if (FAILED(result)) {
      m_scriptsPending = 0;
      setupFailed(result);
      return;
    }
    if (--m_scriptsPending == 0) navigate();
  }

  void navigate() {
    if (std::exchange(m_afterRestart, Recovery::Reload) == Recovery::ShowErrorPage) {
      showErrorPage(false);
      return;
    }
    const HRESULT navigated = m_webview->Navigate(m_page.c_str());
    if (FAILED(navigated)) setupFailed(navigated);
  }

  std::shared_ptr<EngineState> m_engine;
  HWND m_parent;
  DropWatch m_drops;
  // The label, and the document shown now as the host knows it.
  PageTrack m_track;
  std::string m_startPage;
  std::wstring m_page;
  std::vector<std::wstring> m_scripts;
  std::optional<RECT> m_bounds;
  bool m_focusWanted = false;
  bool m_devtoolsWanted = false;
  bool m_visible = true;
  bool m_closed = false;
  bool m_failed = false;
  ProcessRecovery m_recovery;
  // What the start after a browser process ended shows: the page, or the
  // error page when the processes keep ending.
  Recovery m_afterRestart = Recovery::Reload;
  std::size_t m_scriptsPending = 0;
  ComPtr<ICoreWebView2Environment> m_environment;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_webview;
  std::shared_ptr<UserServices> m_services;
};

class WebView2View final : public WebView {
 public:
  explicit WebView2View(std::shared_ptr<ViewState> state) : m_state(std::move(state)) {}
  ~WebView2View() override { m_state->close(); }
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  void setBounds(const RECT& clientArea) override { m_state->setBounds(clientArea); }
  void evaluate(PageId page, const std::string& script) override { m_state->evaluate(page, script); }
  void focus() override { m_state->focus(); }
  void parentMoved() override { m_state->parentMoved(); }
  void setVisible(bool visible) override { m_state->setVisible(visible); }
  void toggleDevtools() override { m_state->toggleDevtools(); }
  void runEditingCommand(std::string_view command) override { m_state->runEditingCommand(command); }

 private:
  std::shared_ptr<ViewState> m_state;
};

class WebView2Engine final : public WebEngine {
 public:
  WebView2Engine(const WebEngineSettings& settings, PlatformHost& host)
      : m_state(std::make_shared<EngineState>(settings, host)) {}
  // Views that outlive the engine report nothing more.
  ~WebView2Engine() override { m_state->detach(); }
  WebView2Engine(const WebView2Engine&) = delete;
  WebView2Engine& operator=(const WebView2Engine&) = delete;

  void addPageScript(std::string source) override {
    // A script that is not UTF-8 cannot be a page script; the core's are.
    if (auto wide = toWide(source)) m_state->scripts().push_back(std::move(*wide));
  }

  Result<std::unique_ptr<WebView>> createWebView(HWND parent, std::string_view label, const Url& page,
                                                 WindowEventSink drags) override {
    const auto address = toWide(page.str());
    if (!address) return fail("the page address `" + page.str() + "` is not UTF-8");
    if (auto started = m_state->start(); !started) return started.error();
    auto state = std::make_shared<ViewState>(m_state, parent, std::string(label), page, *address, std::move(drags));
    state->start();
    return std::unique_ptr<WebView>(std::make_unique<WebView2View>(std::move(state)));
  }

 private:
  std::shared_ptr<EngineState> m_state;
};

}  // namespace

std::unique_ptr<WebEngine> makeWebEngine(const WebEngineSettings& settings, PlatformHost& host) {
  return std::make_unique<WebView2Engine>(settings, host);
}

}  // namespace wshell::win32
