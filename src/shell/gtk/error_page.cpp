#include "shell/gtk/error_page.h"

#include <gio/gio.h>

#include <cstring>
#include <string>
#include <utility>

#include "shell/core/user_policy.h"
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

void finish(WebKitURISchemeRequest* request, const std::string& body, const char* type) {
  auto* bytes = g_memdup2(body.data(), body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(body.size()), g_free));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(body.size()), type);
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
  // The diagnostics page shares the scheme, and its guard.
  if (const auto diagnostics = DiagnosticsPage::serve(view, webkit_uri_scheme_request_get_uri(request))) {
    finish(request, diagnostics->body, diagnostics->type);
    return;
  }
  const auto* page = view == nullptr ? nullptr : static_cast<ErrorPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
  const auto document = page == nullptr || !isErrorPage(webkit_uri_scheme_request_get_uri(request))
                            ? std::nullopt
                            : page->document();
  if (!document) {
    GErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  finish(request, *document, "text/html; charset=utf-8");
}

}  // namespace

void ErrorPage::registerScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kErrorScheme, serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_display_isolated(webkit_web_context_get_security_manager(context),
                                                                  kErrorScheme);
}

ErrorPage::ErrorPage(WebKitWebView* view, const ServiceOrigin& service, IncidentLog& incidents)
    : m_view(view), m_service(service), m_incidents(incidents) {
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
  if (!m_failure) return std::nullopt;
  return errorPageHtml(*m_failure, kRetryUri, kOpenDiagnosticsUri);
}

bool ErrorPage::reopen() {
  if (!m_failure) return false;
  m_opening = true;
  webkit_web_view_load_uri(m_view, kErrorPageUri);
  return true;
}

void ErrorPage::retry() {
  if (!m_failedUri.empty()) webkit_web_view_load_uri(m_view, m_failedUri.c_str());
}

bool ErrorPage::show(const char* uri, LoadFailure failure) {
  // The policy gives the shell's page to the service's own pages; what any
  // other top level page does on failure is the engine's business.
  const UserRequest failed{.kind = failure == LoadFailure::Certificate ? RequestKind::CertificateError
                                                                       : RequestKind::LoadFailure,
                           .requester = m_service.requester(uri == nullptr ? "" : uri),
                           .place = Place::Top};
  if (uri == nullptr || decide(failed) != UserAction::ShowErrorPage) return false;
  present(uri, failure);
  return true;
}

void ErrorPage::present(std::string failedUri, LoadFailure failure) {
  const bool changed = m_failure != failure;
  m_failedUri = std::move(failedUri);
  m_failure = failure;
  m_opening = !m_showing || changed;
  if (!m_showing) {
    webkit_web_view_load_uri(m_view, kErrorPageUri);
  } else if (changed || failure == LoadFailure::ProcessGone) {
    // The same history entry, now naming the new cause (or in a new web
    // process, the one that showed it gone).
    webkit_web_view_reload(m_view);
  }
}

void ErrorPage::stopTimer() {
  if (m_timer != 0) g_source_remove(std::exchange(m_timer, 0));
}

gboolean ErrorPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  const auto failure = failureOf(error);
  if (!failure) return FALSE;
  auto* page = static_cast<ErrorPage*>(self);
  page->m_incidents.loadFailed(*failure, uri == nullptr ? "" : uri);
  return page->show(uri, *failure) ? TRUE : FALSE;
}

gboolean ErrorPage::onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self) {
  auto* page = static_cast<ErrorPage*>(self);
  page->m_incidents.loadFailed(LoadFailure::Certificate, uri == nullptr ? "" : uri);
  // Handled here, the load stops: the page offers no way past a certificate.
  return page->show(uri, LoadFailure::Certificate) ? TRUE : FALSE;
}

void ErrorPage::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* page = static_cast<ErrorPage*>(self);
  page->m_showing = isErrorPage(webkit_web_view_get_uri(view));
  page->m_opening = false;
  page->stopTimer();
  if (page->m_showing && page->m_failure != LoadFailure::Certificate && page->m_failure != LoadFailure::ProcessGone)
    page->m_timer = g_timeout_add_seconds(kRetrySeconds, &ErrorPage::onRetryTimer, page);
}

void ErrorPage::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* page = static_cast<ErrorPage*>(self);
  if (available && page->m_showing && page->m_failure != LoadFailure::ProcessGone) page->retry();
}

gboolean ErrorPage::onRetryTimer(gpointer self) {
  auto* page = static_cast<ErrorPage*>(self);
  // A retry that fails leaves this page committed, and the timer running.
  if (!webkit_web_view_is_loading(page->m_view)) page->retry();
  return G_SOURCE_CONTINUE;
}

// ---- The web process gone ------------------------------------------------

void ErrorPage::onProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* page = static_cast<ErrorPage*>(self);
  const char* shown = webkit_web_view_get_uri(view);
  page->m_incidents.processEnded(endOf(reason), page->m_showing ? page->m_failedUri : (shown == nullptr ? "" : shown));
  if (decide(UserRequest{.kind = RequestKind::ProcessGone}) != UserAction::RecoverProcess) return;
  if (page->m_recovery.ended() == Recovery::Reload) {
    // In a new web process; the error page, if it showed, shows again.
    webkit_web_view_reload(view);
    return;
  }
  // The page that kept ending, whoever's it is: the error page's Retry
  // loads it again.
  const char* uri = webkit_web_view_get_uri(view);
  std::string failed = page->m_showing ? page->m_failedUri : std::string(uri == nullptr ? "" : uri);
  page->present(std::move(failed), LoadFailure::ProcessGone);
}

}  // namespace wshell::gtk
