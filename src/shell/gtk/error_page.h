// The shell's own error page for a page of the service that could not be
// loaded, and its retries: by the page's "重试 / Retry" link, by F5, by
// itself every kRetrySeconds while the page shows (except for a certificate
// error, which only a change of network can mend), and at once when GLib's
// network monitor reports the network back.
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

#include "shell/core/user_services.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

inline constexpr const char* kErrorScheme = "wshell-error";
inline constexpr const char* kErrorPageUri = "wshell-error://page/";
inline constexpr const char* kRetryUri = "wshell-error://retry/";

// Chosen so that a service back after a short outage is found within seconds,
// at the cost of one failed connection per interval while it is away.
inline constexpr unsigned kRetrySeconds = 5;

class ErrorPage {
 public:
  ErrorPage(WebKitWebView* view, const ServiceOrigin& service);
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

 private:
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onRetryTimer(gpointer self);

  bool show(const char* uri, LoadFailure failure);
  void stopTimer();

  WebKitWebView* m_view;
  const ServiceOrigin& m_service;
  std::string m_failedUri;
  std::optional<LoadFailure> m_failure;
  bool m_showing = false;
  bool m_opening = false;
  guint m_timer = 0;
  std::vector<SignalConnection> m_signals;
};

}  // namespace wshell::gtk
