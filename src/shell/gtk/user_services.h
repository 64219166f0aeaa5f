// What the window offers a user beyond the page, on GTK and WebKitGTK:
// downloads with a download bar, the shell's own error page with retry,
// HTTP authentication, print and notifications for the service alone, zoom,
// reload and history keys, and a context menu without items that cannot work
// in a single-window client. What both editions share is the core's
// (core/user_services_base.h, whose hooks WindowServices completes); each
// signal of the engine becomes one of its facts or a UserRequest, and
// decide() (core/user_policy.h) says what happens; this is where the
// answers meet the toolkit.
//
// ContextServices belongs to the engine's web context (downloads and the
// error page's URI scheme are the context's, notifications are granted per
// context); WindowServices belongs to one page window and holds its web view
// and download bar.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/diagnostics.h"
#include "shell/core/opener.h"
#include "shell/core/url.h"
#include "shell/core/user_services.h"
#include "shell/core/user_services_base.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

class ContextServices {
 public:
  // `program` and `hooks` give the diagnostics page its facts.
  ContextServices(WebKitWebContext* context, std::optional<Url> start, ProgramFacts program,
                  std::unique_ptr<DiagnosticsHooks> hooks);
  ~ContextServices();
  ContextServices(const ContextServices&) = delete;
  ContextServices& operator=(const ContextServices&) = delete;

  const ServiceOrigin& service() const { return m_service; }
  SystemOpener& opener() const { return *m_opener; }
  // The run's facts and incidents, shared by every window.
  RunDiagnostics& diagnostics() { return m_diagnostics; }

 private:
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static void onInitializeNotifications(WebKitWebContext* context, gpointer self);

  ServiceOrigin m_service;
  std::unique_ptr<SystemOpener> m_opener;
  RunDiagnostics m_diagnostics;
  std::vector<SignalConnection> m_signals;
};

class DiagnosticsPage;
class DownloadBar;
class ErrorPage;

class WindowServices final : public UserServicesBase {
 public:
  // Puts `view` and the download bar into `window`.
  WindowServices(GtkWindow* window, WebKitWebView* view, ContextServices& context);
  ~WindowServices() override;

  // The services of the window that holds `view`; nullptr for any other view.
  static WindowServices* of(WebKitWebView* view);

  // A download `view` started: kept, with its row in the bar, or cancelled
  // when the policy refuses the document that started it.
  void adopt(WebKitDownload* download);

  // The window's menu bar, above the web view, and its accelerators; either
  // may be null. Replaces the ones set before.
  void setMenuBar(GObjectPtr<GtkWidget> bar, GObjectPtr<GtkAccelGroup> accels);

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
  static gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* key, gpointer self);
  static gboolean onScroll(GtkWidget*, GdkEventScroll* scroll, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);

  static void onPrintFinished(WebKitPrintOperation* operation, gpointer view);
  // Hands `operation` the print settings kept from the last dialog of the
  // run, and keeps the ones it ends with.
  void handPrintSettings(WebKitPrintOperation* operation);

  // The base's hooks: the web view's own calls, and the error page's.
  std::string topAddressImpl() const override {
    const char* uri = webkit_web_view_get_uri(m_view.get());
    return uri == nullptr ? std::string() : std::string(uri);
  }
  void loadImpl(const std::string& uri) override { webkit_web_view_load_uri(m_view.get(), uri.c_str()); }
  void reloadImpl() override { webkit_web_view_reload(m_view.get()); }
  bool loadingImpl() const override { return webkit_web_view_is_loading(m_view.get()) != FALSE; }
  double zoomImpl() const override { return webkit_web_view_get_zoom_level(m_view.get()); }
  void setZoomImpl(double level) override { webkit_web_view_set_zoom_level(m_view.get(), level); }
  void showErrorPageImpl(bool newCause) override;
  void startRetryTimerImpl(unsigned seconds) override;
  void stopRetryTimerImpl() override;
  void goImpl(bool forward) override;
  bool openPrintDialogImpl() override;
  void showDiagnosticsImpl() override;

  // Whether `uri`, the address of a back or forward navigation, is an entry
  // of the top document's history (not a frame's).
  bool isTopEntry(const char* uri) const;

  ProcessRecovery m_recovery;
  const ContextServices& m_context;
  GtkWindow* m_window;
  GObjectPtr<WebKitWebView> m_view;
  GObjectPtr<GtkWidget> m_content;
  GObjectPtr<GtkWidget> m_menuBar;
  GObjectPtr<GtkAccelGroup> m_accels;
  std::unique_ptr<DownloadBar> m_downloads;
  std::unique_ptr<ErrorPage> m_errorPage;
  // The print dialog's last confirmed settings, for the next one of the run;
  // never written anywhere.
  GObjectPtr<GtkPrintSettings> m_printSettings;
  GObjectPtr<GtkPageSetup> m_pageSetup;
  // The top document's fetch met a proxy's challenge; the user cancelled a
  // proxy's sign-in in this run.
  bool m_proxyAsked = false;
  bool m_proxySignInCancelled = false;
  std::unique_ptr<DiagnosticsPage> m_diagnosticsPage;
  std::vector<SignalConnection> m_signals;
};

}  // namespace wshell::gtk
