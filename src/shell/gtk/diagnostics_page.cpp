#include "shell/gtk/diagnostics_page.h"

#include <gtk/gtk.h>

#include <cstring>

#include "shell/gtk/error_page.h"
#include "shell/gtk/user_services.h"

namespace wshell::gtk {
namespace {

constexpr const char* kPageKey = "wshell-diagnostics-page";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isWebAddress(std::string_view uri) { return startsWith(uri, "https://") || startsWith(uri, "http://"); }

}  // namespace

DiagnosticsPage::DiagnosticsPage(WebKitWebView* view, ContextServices& context, ErrorPage& errorPage)
    : m_view(view), m_context(context), m_errorPage(errorPage) {
  g_object_set_data(G_OBJECT(view), kPageKey, this);
  m_signals.emplace_back(view, "load-changed", G_CALLBACK(onLoadChanged), this);
}

DiagnosticsPage::~DiagnosticsPage() {
  m_signals.clear();
  if (g_object_get_data(G_OBJECT(m_view), kPageKey) == this) g_object_set_data(G_OBJECT(m_view), kPageKey, nullptr);
}

std::optional<DiagnosticsPage::Document> DiagnosticsPage::serve(WebKitWebView* view, std::string_view uri) {
  const auto* page = view == nullptr ? nullptr : static_cast<DiagnosticsPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
  if (page == nullptr || !page->m_report || !(page->m_opening || page->m_showing)) return std::nullopt;
  if (uri != kDiagnosticsUri) return std::nullopt;
  return Document{diagnosticsPageHtml(*page->m_report, {kCopyUri, kSaveUri, kBackUri}), "text/html; charset=utf-8"};
}

void DiagnosticsPage::open() {
  if (!m_showing) {
    m_backToErrorPage = m_errorPage.showing();
    const char* uri = webkit_web_view_get_uri(m_view);
    m_backUri = uri == nullptr ? "" : uri;
  }
  m_report = m_context.diagnostics();
  m_opening = true;
  webkit_web_view_load_uri(m_view, kDiagnosticsUri);
}

bool DiagnosticsPage::follow(std::string_view uri, bool errorPageShows) {
  if (uri == kOpenDiagnosticsUri) {
    if (errorPageShows) open();
    return true;
  }
  if (uri != kCopyUri && uri != kSaveUri && uri != kBackUri) return false;
  // The links act from this page alone.
  if (!m_showing) return true;
  if (uri == kCopyUri) copy();
  if (uri == kSaveUri) save();
  if (uri == kBackUri) back();
  return true;
}

bool DiagnosticsPage::claims(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  if (m_saving.empty() || uri == nullptr || m_saving != uri) return false;
  m_saving.clear();
  return true;
}

void DiagnosticsPage::copy() const {
  const std::string text = diagnosticsText(*m_report);
  gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_view), GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

void DiagnosticsPage::save() {
  // The engine downloads the text and saves it as any other download
  // (WindowServices); the shell writes no file itself. A data: address,
  // since downloads run in the engine's network process, which cannot load
  // the shell's scheme.
  const std::string text = diagnosticsText(*m_report);
  GCharHandle encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
  m_saving = std::string("data:text/plain;charset=utf-8;base64,") + encoded.get();
  auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(m_view, m_saving.c_str()));
}

void DiagnosticsPage::back() {
  if (m_backToErrorPage && m_errorPage.reopen()) return;
  if (isWebAddress(m_backUri)) {
    webkit_web_view_load_uri(m_view, m_backUri.c_str());
  } else if (const auto& start = m_context.startPage()) {
    webkit_web_view_load_uri(m_view, start->str().c_str());
  }
}

void DiagnosticsPage::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* page = static_cast<DiagnosticsPage*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  page->m_showing = uri != nullptr && std::strcmp(uri, kDiagnosticsUri) == 0;
  page->m_opening = false;
}

}  // namespace wshell::gtk
