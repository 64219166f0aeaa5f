// What the window offers a user beyond the page, on WebView2: downloads into
// the Downloads folder under a free name, the password dialog for the
// service's own server, notifications for the service, a context menu
// without items that cannot work in a single-window client, zoom in the
// core's steps, reload and history keys, and the shell's own error page with
// retry. The decisions are the core's (user_policy.h, user_services.h); this
// turns WebView2's events into its requests and carries out the answers, as
// the GTK backend's user_services.cpp does with WebKit's signals.
//
// What WebView2 does not say, and how it is made up for:
// - DownloadStarting names no frame and no gesture. A download that follows
//   a navigation is judged by that navigation's NavigationStarting (top) or
//   FrameNavigationStarting (a frame: counted as another origin's, since
//   the event does not say which frame, and a frame's origin is not known
//   before its document) and its IsUserInitiated, each navigation good for
//   one download. A download that follows none comes from an `<a download>`
//   link, which the engine honours only for an address of the document's
//   own origin (others it navigates to): it is counted as the service's when
//   its address is and the top document is too, and as made without a
//   gesture otherwise.
// - There is no print event: the core's frame locks script
//   (frameLocksScript) stops every frame not of the service from printing; Ctrl+P
//   and the context menu's print item are judged by the top document and
//   the menu's frame.
// - History entries are not listed: a back or forward navigation of the top
//   document to an address outside the service is cancelled when it starts,
//   whoever asked for it (Alt+Left, Alt+Right, a frame's history.back()), so
//   that neither another site nor the error page comes back from history.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/core/user_policy.h"
#include "shell/core/user_services.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

class RepeatingTimer;
class NetworkWatch;

class UserServices : public std::enable_shared_from_this<UserServices> {
 public:
  // The services of one web view; `service` outlives it.
  UserServices(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview,
               const ServiceOrigin& service);
  ~UserServices();
  UserServices(const UserServices&) = delete;
  UserServices& operator=(const UserServices&) = delete;

  // Adds the handlers; before the first navigation. A failure is one of a
  // handler this view cannot do without.
  HRESULT listen();
  // The settings these services stand on.
  void applySettings(ICoreWebView2Settings& settings) const;

  // The shell's error page for `failure`; its Retry link, a reload and the
  // retries load `retryUri`.
  void showErrorPage(LoadFailure failure, std::string retryUri);

  // A key pressed while the web view has the keyboard and no menu
  // accelerator took it: one of the policy's chords (reload, zoom, history,
  // print) is carried out and true returned; any other key is the page's.
  bool keyPressed(UINT key);

 private:
  // Where a navigation of the page that may turn into a download came from.
  struct Initiator {
    std::string uri;
    Requester requester;
    Place place;
    Gesture gesture;
  };

  void onNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args);
  void onFrameNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args);
  void onContentLoading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args);
  void onNavigationCompleted(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args);
  void onDownloadStarting(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args);
  void onAuthentication(ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args);
  void onPermission(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args);
  void onContextMenu(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args);
  void onZoomChanged(ICoreWebView2Controller*, IUnknown*);

  void trimMenu(ICoreWebView2ContextMenuItemCollection& items, Requester requester);
  // The profile's grants of the local network and loopback to the service's
  // origin, as the policy decides them.
  void storeLocalNetworkGrants();

  Requester topRequester() const;
  void noteInitiator(Initiator initiator);
  Initiator initiatorOf(const std::string& uri);
  std::optional<std::wstring> downloadPath(std::wstring_view suggestedPath);

  void zoom(UserAction action);
  void reload();
  void retry();
  void retryTick();

  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_webview;
  const ServiceOrigin& m_service;
  // The latest navigations, newest last: what a download that follows one
  // was started by.
  std::deque<Initiator> m_initiators;
  // Names given to downloads of this run: taken though their files may not
  // exist yet.
  std::set<std::wstring> m_givenNames;
  // The zoom the host set last; the user's Ctrl+wheel moves from it one
  // step of the core's.
  double m_zoom = kDefaultZoom;

  // The top navigation under way, its address, and the one that loads the
  // error page.
  std::optional<UINT64> m_loading;
  std::string m_loadingUri;
  bool m_errorPending = false;
  std::optional<UINT64> m_errorNavigation;
  bool m_errorShowing = false;
  std::optional<LoadFailure> m_failure;
  std::string m_failedUri;
  std::unique_ptr<RepeatingTimer> m_retryTimer;
  ComPtr<NetworkWatch> m_network;
};

}  // namespace wshell::win32
