// The shell's own error page on GTK: the page itself, served under the
// shell's URI scheme, and the engine's signals that concern it (a load that
// failed, a certificate refused, a document committed, GLib's network
// monitor reporting the network back, the web process gone), reported to
// the user services' base (core/user_services_base.h), which decides when
// the page shows, when it retries and how an ended process is recovered.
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

#include "shell/core/user_services_base.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

inline constexpr const char* kErrorScheme = "wshell-error";
inline constexpr const char* kErrorPageUri = "wshell-error://page/";
inline constexpr const char* kRetryUri = "wshell-error://retry/";

class ErrorPage {
 public:
  // `services` are the view's and outlive the page.
  ErrorPage(WebKitWebView* view, UserServicesBase& services);
  ~ErrorPage();
  ErrorPage(const ErrorPage&) = delete;
  ErrorPage& operator=(const ErrorPage&) = delete;

  // Registers the scheme on `context`, serving each view's current page.
  static void registerScheme(WebKitWebContext* context);

  // The page for the failure this view shows or opens; nullopt when none.
  std::optional<std::string> document() const;
  // Loads the page, or shows it again (`newCause`) for a cause it did not
  // show before or in a new web process.
  void load(bool newCause);
  void startTimer(unsigned seconds);
  void stopTimer();

 private:
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onRetryTimer(gpointer self);
  static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  WebKitWebView* m_view;
  UserServicesBase& m_services;
  guint m_timer = 0;
  std::vector<SignalConnection> m_signals;
};

}  // namespace wshell::gtk
