#include "shell/win32/user_services.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "shell/core/platform.h"
#include "shell/win32/error_page.h"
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

// Enough navigations to find the one a download follows, never a growing list.
constexpr std::size_t kKeptInitiators = 16;

}  // namespace

// ---- UserServices ------------------------------------------------------------------

UserServices::UserServices(HWND parent, ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview,
                           const ServiceOrigin& service)
    : m_parent(parent),
      m_controller(std::move(controller)),
      m_webview(std::move(webview)),
      m_service(service),
      m_errorPage(std::make_shared<ErrorPage>(m_webview, service)) {}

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
  m_errorPage->listen();
  return S_OK;
}

// ---- Navigations -------------------------------------------------------------------

Requester UserServices::topRequester() const {
  TaskString source;
  if (FAILED(m_webview->get_Source(source.put()))) return Requester::Foreign;
  // The error page is the shell's, never the service's.
  return !m_errorPage->showing() && m_service.contains(toUtf8(source.view())) ? Requester::Service : Requester::Foreign;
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
  if (!m_errorPage->opening()) noteInitiator({uri, topRequester(), Place::Top, user ? Gesture::User : Gesture::None});
  m_errorPage->navigationStarting(id, uri);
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
  m_errorPage->contentLoading(id);
}

void UserServices::onNavigationCompleted(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
  m_errorPage->navigationCompleted(args);
}

void UserServices::showErrorPage(LoadFailure failure, std::string retryUri) {
  m_errorPage->show(failure, std::move(retryUri));
}

void UserServices::reload() {
  if (m_errorPage->showing()) {
    m_errorPage->retry();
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
  // A proxy's request carries the proxy's own address, never the service's.
  const std::string uri = textOf([&](LPWSTR* out) { return args->get_Uri(out); });
  const auto address = UrlView::parse(uri);
  const auto port = address ? address->effectivePort() : std::nullopt;
  const bool service = address && port && m_service.isServer(address->host, *port);
  const UserRequest request{.kind = RequestKind::Authentication,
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
                            .permission = kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS
                                              ? PermissionKind::Notifications
                                              : PermissionKind::Other};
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
  trimMenu(*items.get(), m_service.contains(frame) && !m_errorPage->showing() ? Requester::Service : Requester::Foreign);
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
  if (SendMessageW(m_parent, kViewKeyMessage, key, 0) != 0 || keyPressed(key)) args->put_Handled(TRUE);
}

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
