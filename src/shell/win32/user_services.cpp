#include "shell/win32/user_services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "shell/core/platform.h"
#include "shell/core/system_proxy.h"
#include "shell/win32/error_page.h"
#include "shell/win32/system_proxy.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {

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

PermissionKind permissionKind(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::Notifications;
    // A document's requests to the office's network or to this computer.
    case COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK:
    case COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK: return PermissionKind::LocalNetwork;
    default: return PermissionKind::Other;
  }
}

// A virtual key with the modifiers held now, as the core's chord table knows it.
KeyChord chordOf(UINT key) {
  KeyChord chord{.control = held(VK_CONTROL), .shift = held(VK_SHIFT), .alt = held(VK_MENU),
                 .other = held(VK_LWIN) || held(VK_RWIN)};
  switch (key) {
    case VK_F5: chord.key = Key::F5; break;
    case 'R': chord.key = Key::R; break;
    case 'P': chord.key = Key::P; break;
    case 'D': chord.key = Key::D; break;
    // The key that has plus on it, with or without Shift.
    case VK_OEM_PLUS: chord.key = Key::Equal; break;
    case VK_ADD: chord.key = Key::Plus; break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: chord.key = Key::Minus; break;
    case '0':
    case VK_NUMPAD0: chord.key = Key::Zero; break;
    case VK_LEFT: chord.key = Key::Left; break;
    case VK_RIGHT: chord.key = Key::Right; break;
    default: break;
  }
  return chord;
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

// What the ledger calls the frames of a view: the events of their
// navigations do not tell one from another.
constexpr std::string_view kFrames = "frames";
// ... and the shell's diagnostics page.
constexpr std::string_view kDiagnosticsDocument = "diagnostics";

// The shell's pages are documents of its own (NavigateToString); their
// links lead here, and the shell carries them out.
constexpr std::string_view kShellLinks = "wshell-error:";
constexpr std::string_view kOpenDiagnosticsLink = "wshell-error://open-diagnostics/";
constexpr std::string_view kCopyLink = "wshell-error://copy/";
constexpr std::string_view kBackLink = "wshell-error://back/";

// A data: address of `text`, which the engine downloads as it downloads any file.
std::string dataAddress(const std::string& text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:text/plain;charset=utf-8;base64,";
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  if (i < text.size()) {
    const bool two = i + 1 < text.size();
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (two ? static_cast<unsigned char>(text[i + 1]) << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

// ---- UserServices ------------------------------------------------------------------

UserServices::UserServices(HWND parent, ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview,
                           const ServiceOrigin& service, ProcessRecovery& recovery, RunDiagnostics& diagnostics)
    : UserServicesBase(service, recovery, diagnostics),
      m_parent(parent),
      m_controller(std::move(controller)),
      m_webview(std::move(webview)),
      m_errorPage(std::make_shared<ErrorPage>(m_webview, *this)) {}

UserServices::~UserServices() = default;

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
  m_controller->add_AcceleratorKeyPressed(
      bound<ICoreWebView2AcceleratorKeyPressedEventHandler>(weak, &UserServices::onAcceleratorKey).get(), &token);
  m_controller->add_ZoomFactorChanged(
      bound<ICoreWebView2ZoomFactorChangedEventHandler>(weak, &UserServices::onZoomChanged).get(), &token);
  m_controller->put_ZoomFactor(m_zoom);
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
  if (service().origin().empty() || !withProfile || FAILED(withProfile->get_Profile(profile.put())) || !profile)
    return;
  auto permissions = profile.query<ICoreWebView2Profile4>();
  const auto origin = toWide(service().origin());
  if (!permissions || !origin) return;
  const UserRequest local{.kind = RequestKind::Permission, .requester = Requester::Service,
                          .permission = PermissionKind::LocalNetwork};
  const auto state = decide(local) == UserAction::Allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                        : COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  for (const auto kind : {COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK, COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK})
    permissions->SetPermissionState(kind, origin->c_str(), state, nullptr);
}

// ---- Navigations -------------------------------------------------------------------

std::string UserServices::topDocument() const {
  // By its origin, as the GTK edition names every document.
  const auto top = Url::parse(topAddressImpl());
  return top && top->hierarchical() ? "top " + top->origin() : std::string("top");
}

void UserServices::onNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string uri = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (uri.starts_with(kShellLinks)) {
    // Nothing lives at the shell's own addresses: its pages are documents
    // it shows itself, their links its to carry out.
    args->put_Cancel(TRUE);
    followShellLink(uri);
    return;
  }
  ComPtr<ICoreWebView2NavigationStartingEventArgs3> withKind;
  args->QueryInterface(__uuidof(ICoreWebView2NavigationStartingEventArgs3), reinterpret_cast<void**>(withKind.put()));
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  if (withKind) withKind->get_NavigationKind(&kind);
  if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD && !historyStepAllowed(uri)) {
    args->put_Cancel(TRUE);
    return;
  }
  if (!m_errorPage->opening()) {
    const std::string document = topDocument();
    follow(Navigation{uri, document, topRequester(), Place::Top}, user);
  }
  m_errorPage->navigationStarting(id, uri);
}

void UserServices::onFrameNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  // Which frame navigates, and so its origin, the event does not say.
  follow(Navigation{textOf([&](LPWSTR* out) { return args->get_Uri(out); }), std::string(kFrames),
                    Requester::Foreign, Place::Frame},
         user);
}

void UserServices::follow(Navigation navigation, bool user) {
  // The navigation before, if no download followed it, became a page: its
  // gesture is used up, as a response shown as a page uses it up on GTK.
  if (m_navigation) forgetGesture(m_navigation->document);
  if (user) noteGesture(navigation.document);
  m_navigation = std::move(navigation);
}

void UserServices::onContentLoading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  m_errorPage->contentLoading(id);
}

void UserServices::onNavigationCompleted(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
  m_errorPage->navigationCompleted(args);
}

// ---- The base's hooks ---------------------------------------------------------------

std::string UserServices::topAddressImpl() const {
  return textOf([&](LPWSTR* out) { return m_webview->get_Source(out); });
}

void UserServices::loadImpl(const std::string& uri) {
  if (const auto wide = toWide(uri)) m_webview->Navigate(wide->c_str());
}

void UserServices::reloadImpl() { m_webview->Reload(); }

bool UserServices::loadingImpl() const { return m_errorPage->loading(); }

void UserServices::showErrorPageImpl(bool) { m_errorPage->show(); }

void UserServices::startRetryTimerImpl(unsigned seconds) { m_errorPage->startTimer(seconds); }

void UserServices::stopRetryTimerImpl() { m_errorPage->stopTimer(); }

void UserServices::setZoomImpl(double level) {
  m_zoom = level;
  m_controller->put_ZoomFactor(m_zoom);
}

bool UserServices::openPrintDialogImpl() {
  // The runtime keeps its one dialog itself ("doesn't open new print dialog
  // if it is already open", ShowPrintUI) and tells nothing of its closing:
  // the shell's gate opens again at once. A runtime without the call opens
  // its own dialog for the key.
  const auto printing = m_webview.query<ICoreWebView2_16>();
  if (!printing || FAILED(printing->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER))) return false;
  printClosed();
  return true;
}

// Where the step may lead, NavigationStarting asks.
void UserServices::goImpl(bool forward) {
  if (forward) {
    m_webview->GoForward();
  } else {
    m_webview->GoBack();
  }
}

// ---- The shell's pages ------------------------------------------------------------------

void UserServices::showDiagnosticsImpl() {
  const DiagnosticsReport* report = diagnosticsReport();
  if (report == nullptr) return;
  m_diagnosticsSave = dataAddress(diagnosticsText(*report));
  m_errorPage->showDiagnostics(diagnosticsPageHtml(
      *report, {std::string(kCopyLink), m_diagnosticsSave, std::string(kBackLink), std::string(kDiagnosticsFileName)}));
}

bool UserServices::followShellLink(std::string_view uri) {
  if (uri == kOpenDiagnosticsLink) {
    if (errorPageShowing()) openDiagnostics();
    return true;
  }
  if (uri != kCopyLink && uri != kBackLink) return false;
  if (!diagnosticsShowing() || diagnosticsReport() == nullptr) return true;
  if (uri == kCopyLink) copyDiagnostics();
  if (uri == kBackLink) diagnosticsBack();
  return true;
}

void UserServices::copyDiagnostics() const {
  const auto text = toWide(diagnosticsText(*diagnosticsReport()));
  if (!text || !OpenClipboard(m_parent)) return;
  EmptyClipboard();
  const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, text->c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it takes it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// ---- Requests ------------------------------------------------------------------------

void UserServices::onDownloadStarting(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string uri;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation)
    uri = textOf([&](LPWSTR* out) { return operation->get_Uri(out); });
  std::optional<Navigation> led;
  std::optional<std::wstring> name;
  if (diagnosticsShowing() && !m_diagnosticsSave.empty() && uri == m_diagnosticsSave) {
    // The diagnostics page's "保存 / Save", the user's click on the shell's page.
    m_diagnosticsSave.clear();
    noteGesture(std::string(kDiagnosticsDocument));
    led = Navigation{uri, std::string(kDiagnosticsDocument), Requester::Foreign, Place::Top};
    name = toWide(kDiagnosticsFileName);
  }
  if (!led && m_navigation && m_navigation->uri == uri) led = std::exchange(m_navigation, std::nullopt);
  if (!led) {
    // No navigation led to it: an `<a download>` of the document's own origin.
    const bool ours = service().contains(uri) && topRequester() == Requester::Service;
    led = Navigation{uri, ours ? topDocument() : std::string(), ours ? Requester::Service : Requester::Foreign,
                     ours ? Place::Top : Place::Frame};
  }
  if (!downloadAllowed(led->requester, led->place, led->document)) {
    args->put_Cancel(TRUE);
    return;
  }
  TaskString suggested;
  args->get_ResultFilePath(suggested.put());
  const auto path = downloadPath(name ? std::wstring_view(*name) : suggested.view());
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
  // proxies Windows configures for the page shown.
  const std::string uri = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  const bool proxy = namesSystemProxy(uri, systemProxiesFor(topAddressImpl()));
  const auto address = UrlView::parse(uri);
  const auto port = address ? address->effectivePort() : std::nullopt;
  const bool ours = address && port && service().isServer(address->host, *port);
  const UserRequest request{.kind = proxy ? RequestKind::ProxyAuthentication : RequestKind::Authentication,
                            .requester = ours ? Requester::Service : Requester::Foreign};
  // Allowed: no credentials and no cancel, and the engine asks the user.
  if (decide(request) != UserAction::Allow) args->put_Cancel(TRUE);
}

void UserServices::onPermission(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  const std::string origin = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  const UserRequest request{.kind = RequestKind::Permission,
                            .requester = service().requester(origin),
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
  trimMenu(*items.get(), service().contains(frame) && !errorPageShowing() ? Requester::Service : Requester::Foreign);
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

// A key the page would get goes to the window's menu bar first (through
// the window: kViewKeyMessage), where one of its accelerators runs its
// item, then to the user policy's chords; either way the page does not
// see it. Only presses: a release runs nothing.
void UserServices::onAcceleratorKey(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return;
  if (SendMessageW(m_parent, kViewKeyMessage, key, 0) != 0 || keyPressed(chordOf(key))) args->put_Handled(TRUE);
}

void UserServices::onZoomChanged(ICoreWebView2Controller*, IUnknown*) {
  double factor = m_zoom;
  if (FAILED(m_controller->get_ZoomFactor(&factor))) return;
  // The host's own changes raise no event: this is the user's Ctrl+wheel
  // (or the engine keeping the factor in its range), moved to the next step.
  constexpr double kSame = 1e-3;
  if (factor > m_zoom + kSame) {
    zoomStep(ZoomDirection::In);
  } else if (factor < m_zoom - kSame) {
    zoomStep(ZoomDirection::Out);
  }
}

}  // namespace wshell::win32
