#include "shell/gtk/error_page.h"

#include <gio/gio.h>

#include <cstring>
#include <string>
#include <utility>

#include "shell/gtk/diagnostics_page.h"

namespace wshell::gtk {
namespace {

constexpr const char* kPageKey = "wshell-error-page";

bool isErrorPage(const char* uri) {
  return uri != nullptr && std::strncmp(uri, kErrorPageUri, std::strlen(kErrorPageUri)) == 0;
}

// What the engine's error means to a user; nullopt for the failures that are
// no failure to them (a load they or the shell stopped, a response turned
// into a download).
std::optional<LoadFailure> failureOf(const GError* error) {
  if (error == nullptr) return LoadFailure::Network;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_PLUGIN_ERROR)
    return std::nullopt;
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED: return LoadFailure::Refused;
      case G_IO_ERROR_HOST_NOT_FOUND: return LoadFailure::HostNotFound;
      case G_IO_ERROR_TIMED_OUT: return LoadFailure::TimedOut;
      default: return LoadFailure::Network;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::HostNotFound;
  if (error->domain == G_TLS_ERROR) return LoadFailure::Certificate;
  return LoadFailure::Network;
}

// What a web process's end is called on the diagnostics page.
ProcessEnd endOf(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return ProcessEnd::OutOfMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return ProcessEnd::Killed;
  }
  return ProcessEnd::Other;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto* page = view == nullptr ? nullptr : static_cast<ErrorPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
  // The diagnostics page shares the scheme and its guard.
  auto document = page == nullptr || !isErrorPage(uri) ? DiagnosticsPage::serve(view, uri) : page->document();
  if (!document) {
    GErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* bytes = g_memdup2(document->data(), document->size());
  auto stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(document->size()), g_free));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(document->size()),
                                   "text/html; charset=utf-8");
}

}  // namespace

void ErrorPage::registerScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kErrorScheme, serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_display_isolated(webkit_web_context_get_security_manager(context),
                                                                  kErrorScheme);
}

ErrorPage::ErrorPage(WebKitWebView* view, UserServicesBase& services) : m_view(view), m_services(services) {
  g_object_set_data(G_OBJECT(view), kPageKey, this);
  m_signals.emplace_back(view, "load-failed", G_CALLBACK(onLoadFailed), this);
  m_signals.emplace_back(view, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  m_signals.emplace_back(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  m_signals.emplace_back(g_network_monitor_get_default(), "network-changed", G_CALLBACK(onNetworkChanged), this);
  m_signals.emplace_back(view, "web-process-terminated", G_CALLBACK(onProcessGone), this);
}

ErrorPage::~ErrorPage() {
  stopTimer();
  m_signals.clear();
  if (g_object_get_data(G_OBJECT(m_view), kPageKey) == this) g_object_set_data(G_OBJECT(m_view), kPageKey, nullptr);
}

std::optional<std::string> ErrorPage::document() const {
  if (!m_services.errorPageShowing() && !m_services.errorPageOpening()) return std::nullopt;
  return errorPageHtml(m_services.errorPageFailure(), kRetryUri, kOpenDiagnosticsUri);
}

void ErrorPage::load(bool newCause) {
  if (!m_services.errorPageShowing()) {
    webkit_web_view_load_uri(m_view, kErrorPageUri);
  } else if (newCause) {
    // The same history entry, now naming the new cause (or in a new web
    // process, the one that showed it gone).
    webkit_web_view_reload(m_view);
  }
}

void ErrorPage::startTimer(unsigned seconds) {
  stopTimer();
  m_timer = g_timeout_add_seconds(seconds, &ErrorPage::onRetryTimer, this);
}

void ErrorPage::stopTimer() {
  if (m_timer != 0) g_source_remove(std::exchange(m_timer, 0));
}

gboolean ErrorPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  const auto failure = failureOf(error);
  if (!failure || uri == nullptr) return FALSE;
  return static_cast<ErrorPage*>(self)->m_services.loadFailed(uri, *failure) ? TRUE : FALSE;
}

gboolean ErrorPage::onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self) {
  // Handled here, the load stops: the page offers no way past a certificate.
  if (uri == nullptr) return FALSE;
  return static_cast<ErrorPage*>(self)->m_services.loadFailed(uri, LoadFailure::Certificate) ? TRUE : FALSE;
}

void ErrorPage::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<ErrorPage*>(self);
  page->m_fetching = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  page->m_services.committed(isErrorPage(uri), g_strcmp0(uri, kDiagnosticsUri) == 0);
}

void ErrorPage::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  if (available) static_cast<ErrorPage*>(self)->m_services.networkBack();
}

gboolean ErrorPage::onRetryTimer(gpointer self) {
  // A retry that fails leaves this page committed, and the timer running.
  static_cast<ErrorPage*>(self)->m_services.retryDue();
  return G_SOURCE_CONTINUE;
}

void ErrorPage::onProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto& services = static_cast<ErrorPage*>(self)->m_services;
  if (services.processEnded(endOf(reason)) == Recovery::Reload) {
    // In a new web process; the error page, if it showed, shows again.
    webkit_web_view_reload(view);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  services.showProcessGone(uri == nullptr ? "" : uri);
}

}  // namespace wshell::gtk
