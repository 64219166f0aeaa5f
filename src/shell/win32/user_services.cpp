#include "shell/win32/user_services.h"

#include <netlistmgr.h>
#include <ocidl.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "shell/core/dispatch.h"
#include "shell/core/platform.h"
#include "shell/core/system_proxy.h"
#include "shell/win32/system_proxy.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {

// ---- The retry timer and the network watch ---------------------------------------

// Runs `tick` on the loop every `seconds` while it lives. A thread-pool
// timer: its callback only hands the tick to the loop (dispatchToLoop), and
// the destructor waits for a callback under way, so none runs after it.
class RepeatingTimer {
 public:
  RepeatingTimer(unsigned seconds, std::function<void()> tick) : m_tick(std::move(tick)) {
    m_timer = CreateThreadpoolTimer(&RepeatingTimer::fired, this, nullptr);
    if (m_timer == nullptr) return;
    // Relative due time: negative, in 100 ns units.
    ULARGE_INTEGER due{};
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(seconds) * 10'000'000);
    FILETIME dueTime{due.LowPart, due.HighPart};
    SetThreadpoolTimer(m_timer, &dueTime, seconds * 1000, 0);
  }
  ~RepeatingTimer() {
    if (m_timer == nullptr) return;
    SetThreadpoolTimer(m_timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(m_timer, TRUE);
    CloseThreadpoolTimer(m_timer);
  }
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

 private:
  static void CALLBACK fired(PTP_CALLBACK_INSTANCE, PVOID self, PTP_TIMER) {
    dispatchToLoop(static_cast<RepeatingTimer*>(self)->m_tick);
  }
  std::function<void()> m_tick;
  PTP_TIMER m_timer = nullptr;
};

// The system's word that the network came back: the Network List Manager's
// ConnectivityChanged event. Chosen over NotifyAddrChange and
// NotifyIpInterfaceChange because its events come as COM calls on this
// (single-threaded) apartment's thread, the loop's, with no thread of its
// own to hand over from; and because Wine provides it (its connection point
// takes the sink), where the other two are stubs there that fail or never
// call back. Without the manager the retry timer alone brings the page back.
class NetworkWatch final : public ComObject<INetworkListManagerEvents> {
 public:
  static ComPtr<NetworkWatch> start(std::function<void()> connected) {
    auto watch = ComPtr<NetworkWatch>::adopt(new NetworkWatch(std::move(connected)));
    ComPtr<INetworkListManager> manager;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                                reinterpret_cast<void**>(manager.put()))) ||
        !manager)
      return watch;
    auto container = manager.query<IConnectionPointContainer>();
    if (!container ||
        FAILED(container->FindConnectionPoint(__uuidof(INetworkListManagerEvents), watch->m_point.put())) ||
        !watch->m_point)
      return watch;
    if (FAILED(watch->m_point->Advise(static_cast<INetworkListManagerEvents*>(watch.get()), &watch->m_cookie)))
      watch->m_point.reset();
    return watch;
  }
  // The manager lets go of the sink.
  void stop() {
    m_connected = nullptr;
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.reset();
  }

  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    if (connectivity != NLM_CONNECTIVITY_DISCONNECTED && m_connected) m_connected();
    return S_OK;
  }

 private:
  explicit NetworkWatch(std::function<void()> connected) : m_connected(std::move(connected)) {}
  std::function<void()> m_connected;
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

namespace {

// A handler that runs `method` of the services while they live; one that
// fires later does nothing, and WebView2 does its default.
template <class Interface, class Sender, class Args>
ComPtr<Interface> bound(const std::weak_ptr<UserServices>& weak, void (UserServices::*method)(Sender*, Args*)) {
  return makeHandler<Interface>([weak, method](Sender* sender, Args* args) {
    if (auto services = weak.lock()) (services.get()->*method)(sender, args);
    return S_OK;
  });
}

std::string textOf(const std::function<HRESULT(LPWSTR*)>& get) {
  TaskString text;
  if (FAILED(get(text.put()))) return {};
  return toUtf8(text.view());
}

bool held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// What a failed navigation means to a user; nullopt for what is no failure
// to them (a navigation cancelled, by them or by the shell).
std::optional<LoadFailure> failureOf(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: return std::nullopt;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return LoadFailure::Certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return LoadFailure::Refused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return LoadFailure::HostNotFound;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return LoadFailure::TimedOut;
    // "Indicates that user lacks proper authentication credentials for a
    // proxy server": its dialog was cancelled.
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED: return LoadFailure::ProxySignIn;
    default: return LoadFailure::Network;
  }
}

// Context-menu items by what they would do, from their unlocalized names
// ("openLinkInNewWindow", "saveAs", "saveImageAs", "inspectElement", ...).
MenuItemKind menuItemKind(std::string_view name) {
  if (name.starts_with("open") && (name.find("NewWindow") != std::string_view::npos ||
                                   name.find("NewTab") != std::string_view::npos))
    return MenuItemKind::OpenInNewWindow;
  if (name.starts_with("save")) return MenuItemKind::SaveToDisk;
  if (name.starts_with("inspect")) return MenuItemKind::Inspect;
  return MenuItemKind::Ordinary;
}

PermissionKind permissionKind(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::Notifications;
    // A document's requests to the office's network or to this computer.
    case COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK:
    case COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK: return PermissionKind::LocalNetwork;
    default: return PermissionKind::Other;
  }
}

// Enough navigations to find the one a download follows, never a growing list.
constexpr std::size_t kKeptInitiators = 16;

}  // namespace

// ---- UserServices ------------------------------------------------------------------

UserServices::UserServices(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview,
                           const ServiceOrigin& service)
    : m_controller(std::move(controller)), m_webview(std::move(webview)), m_service(service) {}

UserServices::~UserServices() {
  if (m_network) m_network->stop();
}

void UserServices::applySettings(ICoreWebView2Settings& settings) const {
  // Ctrl+wheel zooms through the engine, and the new factor is moved to the
  // core's next step (onZoomChanged); the zoom keys never reach it.
  settings.put_IsZoomControlEnabled(TRUE);
}

HRESULT UserServices::listen() {
  const std::weak_ptr<UserServices> weak = weak_from_this();
  EventRegistrationToken token{};
  m_webview->add_NavigationStarting(
      bound<ICoreWebView2NavigationStartingEventHandler>(weak, &UserServices::onNavigationStarting).get(), &token);
  m_webview->add_FrameNavigationStarting(
      bound<ICoreWebView2NavigationStartingEventHandler>(weak, &UserServices::onFrameNavigationStarting).get(), &token);
  m_webview->add_ContentLoading(
      bound<ICoreWebView2ContentLoadingEventHandler>(weak, &UserServices::onContentLoading).get(), &token);
  m_webview->add_NavigationCompleted(
      bound<ICoreWebView2NavigationCompletedEventHandler>(weak, &UserServices::onNavigationCompleted).get(), &token);
  m_webview->add_PermissionRequested(
      bound<ICoreWebView2PermissionRequestedEventHandler>(weak, &UserServices::onPermission).get(), &token);
  // Without these events the engine would download, ask for passwords and
  // show its full menu for every frame: a runtime that lacks them is refused.
  auto withDownloads = m_webview.query<ICoreWebView2_4>();
  auto withAuthentication = m_webview.query<ICoreWebView2_10>();
  auto withMenus = m_webview.query<ICoreWebView2_11>();
  if (!withDownloads || !withAuthentication || !withMenus) return E_NOINTERFACE;
  withDownloads->add_DownloadStarting(
      bound<ICoreWebView2DownloadStartingEventHandler>(weak, &UserServices::onDownloadStarting).get(), &token);
  withAuthentication->add_BasicAuthenticationRequested(
      bound<ICoreWebView2BasicAuthenticationRequestedEventHandler>(weak, &UserServices::onAuthentication).get(),
      &token);
  withMenus->add_ContextMenuRequested(
      bound<ICoreWebView2ContextMenuRequestedEventHandler>(weak, &UserServices::onContextMenu).get(), &token);
  m_controller->add_ZoomFactorChanged(
      bound<ICoreWebView2ZoomFactorChangedEventHandler>(weak, &UserServices::onZoomChanged).get(), &token);
  m_controller->put_ZoomFactor(m_zoom);
  // Back on the network: the failed page at once, except after processes
  // that kept ending, where the user decides.
  m_network = NetworkWatch::start([weak] {
    if (auto services = weak.lock();
        services && services->m_errorShowing && services->m_failure && retriesOnNetwork(*services->m_failure))
      services->retry();
  });
  storeLocalNetworkGrants();
  return S_OK;
}

void UserServices::storeLocalNetworkGrants() {
  // The service's workers reach this computer and the office's network only
  // with a grant stored in the profile: its documents ask through
  // PermissionRequested, its workers cannot. Runtimes older than the
  // profile's permission interface go without.
  auto withProfile = m_webview.query<ICoreWebView2_13>();
  ComPtr<ICoreWebView2Profile> profile;
  if (m_service.origin().empty() || !withProfile || FAILED(withProfile->get_Profile(profile.put())) || !profile) return;
  auto permissions = profile.query<ICoreWebView2Profile4>();
  const auto origin = toWide(m_service.origin());
  if (!permissions || !origin) return;
  const UserRequest local{.kind = RequestKind::Permission, .requester = Requester::Service,
                          .permission = PermissionKind::LocalNetwork};
  const auto state = decide(local) == UserAction::Allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                        : COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  for (const auto kind : {COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK, COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK})
    permissions->SetPermissionState(kind, origin->c_str(), state, nullptr);
}

// ---- Navigations -------------------------------------------------------------------

Requester UserServices::topRequester() const {
  TaskString source;
  if (FAILED(m_webview->get_Source(source.put()))) return Requester::Foreign;
  // The error page is the shell's, never the service's.
  return !m_errorShowing && m_service.contains(toUtf8(source.view())) ? Requester::Service : Requester::Foreign;
}

void UserServices::noteInitiator(Initiator initiator) {
  if (m_initiators.size() == kKeptInitiators) m_initiators.pop_front();
  m_initiators.push_back(std::move(initiator));
}

UserServices::Initiator UserServices::initiatorOf(const std::string& uri) {
  const auto found = std::find_if(m_initiators.rbegin(), m_initiators.rend(),
                                  [&](const Initiator& initiator) { return initiator.uri == uri; });
  if (found != m_initiators.rend()) {
    Initiator initiator = *found;
    m_initiators.erase(std::next(found).base());
    return initiator;
  }
  // No navigation led to it: an `<a download>` of the document's own origin.
  const bool service = m_service.contains(uri) && topRequester() == Requester::Service;
  return {uri, service ? Requester::Service : Requester::Foreign, service ? Place::Top : Place::Frame, Gesture::None};
}

void UserServices::onNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string uri = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  UINT64 id = 0;
  args->get_NavigationId(&id);
  ComPtr<ICoreWebView2NavigationStartingEventArgs3> withKind;
  args->QueryInterface(__uuidof(ICoreWebView2NavigationStartingEventArgs3), reinterpret_cast<void**>(withKind.put()));
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  if (withKind) withKind->get_NavigationKind(&kind);
  if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD && !m_service.contains(uri)) {
    args->put_Cancel(TRUE);
    return;
  }
  if (std::exchange(m_errorPending, false)) {
    m_errorNavigation = id;
  } else {
    noteInitiator({uri, topRequester(), Place::Top, user ? Gesture::User : Gesture::None});
  }
  m_loading = id;
  m_loadingUri = uri;
}

void UserServices::onFrameNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  // Which frame navigates, and so its origin, the event does not say.
  noteInitiator({textOf([&](LPWSTR* out) { return args->get_Uri(out); }), Requester::Foreign, Place::Frame,
                 user ? Gesture::User : Gesture::None});
}

void UserServices::onContentLoading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  m_errorShowing = m_errorNavigation == id;
  m_retryTimer.reset();
  if (m_errorShowing && m_failure && retriesOnTimer(*m_failure)) {
    const std::weak_ptr<UserServices> weak = weak_from_this();
    m_retryTimer = std::make_unique<RepeatingTimer>(kRetrySeconds, [weak] {
      if (auto services = weak.lock()) services->retryTick();
    });
  }
}

void UserServices::onNavigationCompleted(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (m_loading != id) return;
  m_loading.reset();
  BOOL success = TRUE;
  args->get_IsSuccess(&success);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_WebErrorStatus(&status);
  const auto failure = success ? std::nullopt : failureOf(status);
  if (!failure || m_errorNavigation == id) return;
  const UserRequest request{.kind = RequestKind::LoadFailure,
                            .requester = m_service.requester(m_loadingUri),
                            .place = Place::Top};
  if (decide(request) == UserAction::ShowErrorPage) showErrorPage(*failure, m_loadingUri);
}

void UserServices::showErrorPage(LoadFailure failure, std::string retryUri) {
  m_failure = failure;
  m_failedUri = std::move(retryUri);
  const auto page = toWide(errorPageHtml(failure, m_failedUri));
  if (!page) return;
  m_errorPending = true;
  m_webview->NavigateToString(page->c_str());
}

void UserServices::retry() {
  const auto uri = toWide(m_failedUri);
  if (uri && !uri->empty()) m_webview->Navigate(uri->c_str());
}

void UserServices::retryTick() {
  // A retry under way is waited for; one that fails shows the page again.
  if (m_errorShowing && !m_loading) retry();
}

void UserServices::reload() {
  if (m_errorShowing) {
    retry();
  } else {
    m_webview->Reload();
  }
}

// ---- Requests ------------------------------------------------------------------------

void UserServices::onDownloadStarting(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string uri;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation)
    uri = textOf([&](LPWSTR* out) { return operation->get_Uri(out); });
  const Initiator initiator = initiatorOf(uri);
  const UserRequest request{.kind = RequestKind::Download,
                            .requester = initiator.requester,
                            .place = initiator.place,
                            .gesture = initiator.gesture};
  if (decide(request) != UserAction::Allow) {
    args->put_Cancel(TRUE);
    return;
  }
  TaskString suggested;
  args->get_ResultFilePath(suggested.put());
  const auto path = downloadPath(suggested.view());
  if (!path) {
    args->put_Cancel(TRUE);
    return;
  }
  // The runtime's download bubble stays: it shows the file and its folder.
  args->put_ResultFilePath(path->c_str());
}

std::optional<std::wstring> UserServices::downloadPath(std::wstring_view suggestedPath) {
  const auto folder = makeKnownFolders()->find(UserFolder::Download);
  const auto wideFolder = folder ? toWide(*folder) : std::nullopt;
  if (!wideFolder) return std::nullopt;
  const std::string name = cleanDownloadName(toUtf8(suggestedPath));
  const auto free = freeName(name, [&](const std::string& candidate) {
    const auto file = toWide(candidate);
    if (!file) return true;
    const std::wstring path = *wideFolder + L"\\" + *file;
    return m_givenNames.contains(path) || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  });
  const auto file = free ? toWide(*free) : std::nullopt;
  if (!file) return std::nullopt;
  std::wstring path = *wideFolder + L"\\" + *file;
  m_givenNames.insert(path);
  return path;
}

void UserServices::onAuthentication(ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
  // "For proxy authentication requests, this will be the URI of the proxy
  // server": a proxy's challenge is told by that address being one of the
  // proxies Windows configures for the page under way.
  const std::string uri = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  const std::string page = m_loadingUri.empty() ? textOf([&](LPWSTR* out) { return m_webview->get_Source(out); })
                                                : m_loadingUri;
  const bool proxy = namesSystemProxy(uri, systemProxiesFor(page));
  const auto address = UrlView::parse(uri);
  const auto port = address ? address->effectivePort() : std::nullopt;
  const bool service = address && port && m_service.isServer(address->host, *port);
  const UserRequest request{.kind = proxy ? RequestKind::ProxyAuthentication : RequestKind::Authentication,
                            .requester = service ? Requester::Service : Requester::Foreign};
  // Allowed: no credentials and no cancel, and the engine asks the user.
  if (decide(request) != UserAction::Allow) args->put_Cancel(TRUE);
}

void UserServices::onPermission(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  const std::string origin = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  const UserRequest request{.kind = RequestKind::Permission,
                            .requester = m_service.requester(origin),
                            .permission = permissionKind(kind)};
  args->put_State(decide(request) == UserAction::Allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                       : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void UserServices::onContextMenu(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  std::string frame;
  if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target)
    frame = textOf([&](LPWSTR* out) { return target->get_FrameUri(out); });
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_MenuItems(items.put())) || !items) return;
  trimMenu(*items.get(), m_service.contains(frame) && !m_errorShowing ? Requester::Service : Requester::Foreign);
}

void UserServices::trimMenu(ICoreWebView2ContextMenuItemCollection& items, Requester requester) {
  UINT32 count = 0;
  items.get_Count(&count);
  // From the end, so that a removal moves no item still to be seen.
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items.GetValueAtIndex(index, item.put())) || !item) continue;
    const std::string name = textOf([&](LPWSTR* out) { return item->get_Name(out); });
    // Printing is judged as a print request of the frame the menu is for.
    const UserRequest request = name == "print" ? UserRequest{.kind = RequestKind::Print, .requester = requester}
                                                : UserRequest{.kind = RequestKind::ContextMenuItem,
                                                              .item = menuItemKind(name)};
    if (decide(request) != UserAction::Allow) {
      items.RemoveValueAtIndex(index);
      continue;
    }
    ComPtr<ICoreWebView2ContextMenuItemCollection> children;
    if (SUCCEEDED(item->get_Children(children.put())) && children) trimMenu(*children.get(), requester);
  }
}

// ---- Keys and zoom ----------------------------------------------------------------------

bool UserServices::keyPressed(UINT key) {
  const bool control = held(VK_CONTROL);
  const bool alt = held(VK_MENU);
  const bool shift = held(VK_SHIFT);
  const bool onlyControl = control && !alt && !shift;
  KeyChord chord = KeyChord::None;
  switch (key) {
    case VK_F5:
      if (!control && !alt && !shift) chord = KeyChord::Reload;
      break;
    case 'R':
      if (onlyControl) chord = KeyChord::Reload;
      break;
    // Ctrl+plus is Ctrl+Shift+equal on most layouts.
    case VK_OEM_PLUS:
    case VK_ADD:
      if (control && !alt) chord = KeyChord::ZoomIn;
      break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      if (onlyControl) chord = KeyChord::ZoomOut;
      break;
    case '0':
    case VK_NUMPAD0:
      if (onlyControl) chord = KeyChord::ZoomReset;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (alt && !control && !shift) chord = key == VK_LEFT ? KeyChord::Back : KeyChord::Forward;
      break;
    case 'P':
      // The engine's print dialog, for the service's page alone.
      if (onlyControl) return decide({.kind = RequestKind::Print, .requester = topRequester(), .gesture = Gesture::User}) !=
                              UserAction::Allow;
      break;
    default:
      break;
  }
  if (chord == KeyChord::None) return false;
  const UserAction action = decide({.kind = RequestKind::KeyChord, .chord = chord});
  switch (action) {
    case UserAction::Reload: reload(); break;
    case UserAction::ZoomIn:
    case UserAction::ZoomOut:
    case UserAction::ZoomReset: zoom(action); break;
    // Only to an entry of the service: onNavigationStarting cancels others.
    case UserAction::Back: m_webview->GoBack(); break;
    case UserAction::Forward: m_webview->GoForward(); break;
    default: return false;
  }
  return true;
}

void UserServices::zoom(UserAction action) {
  m_zoom = action == UserAction::ZoomReset ? kDefaultZoom
                                           : nextZoom(m_zoom, action == UserAction::ZoomIn ? ZoomDirection::In
                                                                                           : ZoomDirection::Out);
  m_controller->put_ZoomFactor(m_zoom);
}

void UserServices::onZoomChanged(ICoreWebView2Controller*, IUnknown*) {
  double factor = m_zoom;
  if (FAILED(m_controller->get_ZoomFactor(&factor))) return;
  // The host's own changes raise no event: this is the user's Ctrl+wheel
  // (or the engine keeping the factor in its range), moved to the next step.
  constexpr double kSame = 1e-3;
  if (factor > m_zoom + kSame) {
    zoom(UserAction::ZoomIn);
  } else if (factor < m_zoom - kSame) {
    zoom(UserAction::ZoomOut);
  }
}

}  // namespace wshell::win32
