// The shell's own error page for a page of the service that could not be
// loaded, and its retries: by the page's "重试 / Retry" link, by F5, by
// itself every kRetrySeconds (the core's user_services.h) while the page
// shows (except for a certificate error, which only a change of network can
// mend), and at once when GLib's network monitor reports the network back.
//
// It also stands in for a page whose web process ended (a crash, out of
// memory, killed), which would otherwise leave a dead picture of the page:
// the page is loaded again by itself, and after repeated ends
// (process_recovery.h) this page says so instead, retried by its link and
// F5 alone.
//
// The page is served by the shell under its own URI scheme, `wshell-error:`,
// not under the failed page's address: a document there has an origin the
// bridge never counts as the application's own, so the page API that every
// frame carries refuses it everything, and the page needs none: its retry
// link is a navigation the shell intercepts. The scheme is display-isolated,
// so no web page can frame or link to it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/core/diagnostics.h"
#include "shell/core/process_recovery.h"
#include "shell/core/user_services.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

inline constexpr const char* kErrorScheme = "wshell-error";
inline constexpr const char* kErrorPageUri = "wshell-error://page/";
inline constexpr const char* kRetryUri = "wshell-error://retry/";

class ErrorPage {
 public:
  // Every failure and process end it sees goes into `incidents`.
  ErrorPage(WebKitWebView* view, const ServiceOrigin& service, IncidentLog& incidents);
  ~ErrorPage();
  ErrorPage(const ErrorPage&) = delete;
  ErrorPage& operator=(const ErrorPage&) = delete;

  // Registers the scheme on `context`, serving each view's current page.
  static void registerScheme(WebKitWebContext* context);

  // The page for the failure this view shows; nullopt when it shows none.
  std::optional<std::string> document() const;
  bool showing() const { return m_showing; }
  // The shell is loading the page itself (a failure to show, a new cause):
  // the one way in; a page's history never leads there.
  bool opening() const { return m_opening; }
  // Loads the failed page again.
  void retry();
  // Shows the page again for the failure it showed last (coming back from
  // the diagnostics page); false when there is none.
  bool reopen();

 private:
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onRetryTimer(gpointer self);
  static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  // Shows the page for a load of the service that failed; false for any
  // other page, left to the engine.
  bool show(const char* uri, LoadFailure failure);
  void present(std::string failedUri, LoadFailure failure);
  void stopTimer();

  WebKitWebView* m_view;
  const ServiceOrigin& m_service;
  IncidentLog& m_incidents;
  std::string m_failedUri;
  std::optional<LoadFailure> m_failure;
  bool m_showing = false;
  bool m_opening = false;
  guint m_timer = 0;
  ProcessRecovery m_recovery;
  std::vector<SignalConnection> m_signals;
};

}  // namespace wshell::gtk
