// What the window offers a user beyond the page, on WebView2: downloads into
// the Downloads folder under a free name, the password dialog for the
// service's own server, notifications for the service, a context menu
// without items that cannot work in a single-window client, zoom in the
// core's steps, reload and history keys, and the shell's own error page with
// retry (error_page.h). What both editions share is the core's
// (user_services_base.h, whose hooks UserServices completes; the decisions
// in user_policy.h); this turns WebView2's events into its facts and
// requests and carries out the answers, as the GTK backend's
// user_services.cpp does with WebKit's signals.
//
// What WebView2 does not say, and how it is made up for:
// - DownloadStarting names no frame and no gesture. A download that follows
//   a navigation is judged by that navigation's NavigationStarting (top) or
//   FrameNavigationStarting (a frame: counted as another origin's, since
//   the event does not say which frame, and a frame's origin is not known
//   before its document), whose IsUserInitiated notes the user's gesture
//   for its document in the core's ledger: the top document by its origin,
//   the frames as one document, since the event does not tell them apart.
//   A navigation that no download followed became a page: the next one
//   uses its gesture up.
//   A download that follows none comes from an `<a download>` link, which
//   the engine honours only for an address of the document's own origin
//   (others it navigates to): it is counted as the top document's.
// - There is no print event: the core's frame locks script
//   (frameLocksScript) stops every frame not of the service from printing; Ctrl+P
//   and the context menu's print item are judged by the top document and
//   the menu's frame.
// - History entries are not listed: a back or forward navigation of the top
//   document is asked of the core (historyStepAllowed) when it starts,
//   whoever asked for it (Alt+Left, Alt+Right, a frame's history.back()).
// - Ctrl+P opens the runtime's print dialog (ShowPrintUI), which says
//   nothing of when it closes but keeps one at a time itself: "Invoking
//   browser or system print dialog doesn't open new print dialog if it is
//   already open".
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/core/user_policy.h"
#include "shell/core/user_services.h"
#include "shell/core/user_services_base.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

class ErrorPage;

class UserServices final : public UserServicesBase, public std::enable_shared_from_this<UserServices> {
 public:
  // The services of one web view; `service` and `recovery` outlive them.
  // `parent` is the page window, whose menu bar hears each key first.
  UserServices(HWND parent, ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview,
               const ServiceOrigin& service, ProcessRecovery& recovery, RunDiagnostics& diagnostics);
  ~UserServices() override;

  // Adds the handlers; before the first navigation. A failure is one of a
  // handler this view cannot do without.
  HRESULT listen();
  // The settings these services stand on.
  void applySettings(ICoreWebView2Settings& settings) const;


 private:
  // The navigation a download that follows it was started by: the
  // document that navigated (for the gesture ledger), whose it is, where.
  struct Navigation {
    std::string uri;
    std::string document;
    Requester requester;
    Place place;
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
  void onAcceleratorKey(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  void trimMenu(ICoreWebView2ContextMenuItemCollection& items, Requester requester);
  // The profile's grants of the local network and loopback to the service's
  // origin, as the policy decides them.
  void storeLocalNetworkGrants();
  // A navigation starts, `user` whether by the user's click or key.
  void follow(Navigation navigation, bool user);
  // The top document, as the gesture ledger names it.
  std::string topDocument() const;
  std::optional<std::wstring> downloadPath(std::wstring_view suggestedPath);

  // The base's hooks.
  std::string topAddressImpl() const override;
  void loadImpl(const std::string& uri) override;
  void reloadImpl() override;
  bool loadingImpl() const override;
  void showErrorPageImpl(bool newCause) override;
  void startRetryTimerImpl(unsigned seconds) override;
  void stopRetryTimerImpl() override;
  double zoomImpl() const override { return m_zoom; }
  void setZoomImpl(double level) override;
  void goImpl(bool forward) override;
  bool openPrintDialogImpl() override;
  void showDiagnosticsImpl() override;

  // A link of the shell's own pages (the error page's "诊断信息 / Diagnostics",
  // the diagnostics page's "复制 / Copy" and "返回 / Back"): carried out when
  // its page shows, true; false for any other address.
  bool followShellLink(std::string_view uri);
  // The diagnostics page's text on the clipboard, owned by the page window.
  void copyDiagnostics() const;

  HWND m_parent;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_webview;
  // The latest navigation that may turn into a download.
  std::optional<Navigation> m_navigation;
  // Names given to downloads of this run: taken though their files may not
  // exist yet.
  std::set<std::wstring> m_givenNames;
  // The zoom the host set last; the user's Ctrl+wheel moves from it one
  // step of the core's.
  double m_zoom = kDefaultZoom;

  std::shared_ptr<ErrorPage> m_errorPage;
  // The data: address of the diagnostics page's "保存 / Save", which the
  // engine downloads as any download.
  std::string m_diagnosticsSave;
};

}  // namespace wshell::win32
