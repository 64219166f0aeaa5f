/*
 * Serves the diagnostics report as a page and carries out its links. The constructor hangs the
 * object on the web view, so that the static serve() can find it from the view alone; follow()
 * turns link addresses into copying, saving or going back. A save spans two calls: save() notes
 * the address it starts, and claims() later matches a download against it.
 */
#include "shell/gtk/diagnostics_page.h"

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {
namespace {

constexpr const char* kPageKey = "wshell-diagnostics-page";

}  // namespace

DiagnosticsPage::DiagnosticsPage(WebKitWebView* view, UserServicesBase& services)
    : m_view(view), m_services(services) {
  g_object_set_data(G_OBJECT(view), kPageKey, this);
}

// Clears the entry only while it is still this object's, so a page registered later on the same
// view stays. The view must still be alive here.
DiagnosticsPage::~DiagnosticsPage() {
  if (g_object_get_data(G_OBJECT(m_view), kPageKey) == this) g_object_set_data(G_OBJECT(m_view), kPageKey, nullptr);
}

std::optional<std::string> DiagnosticsPage::serve(WebKitWebView* view, std::string_view uri) {
  const auto* page = view == nullptr ? nullptr : static_cast<DiagnosticsPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
  if (page == nullptr || uri != kDiagnosticsUri) return std::nullopt;
  const UserServicesBase& services = page->m_services;
  const DiagnosticsReport* report = services.diagnosticsReport();
  if (report == nullptr || !(services.mayEnterDiagnostics() || services.diagnosticsShowing())) return std::nullopt;
  return diagnosticsPageHtml(*report, {kCopyUri, kSaveUri, kBackUri});
}

// True means that the address was one of the links, even when the state of the page kept it from
// doing anything.
bool DiagnosticsPage::follow(std::string_view uri) {
  if (uri == kOpenDiagnosticsUri) {
    if (m_services.errorPageShowing()) m_services.openDiagnostics();
    return true;
  }
  if (uri != kCopyUri && uri != kSaveUri && uri != kBackUri) return false;
  // The links act from this page alone.
  if (!m_services.diagnosticsShowing() || m_services.diagnosticsReport() == nullptr) return true;
  if (uri == kCopyUri) copy();
  if (uri == kSaveUri) save();
  if (uri == kBackUri) m_services.diagnosticsBack();
  return true;
}

bool DiagnosticsPage::claims(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  if (m_saving.empty() || uri == nullptr || m_saving != uri) return false;
  // Forgotten once matched, so a second download of the same address is not claimed.
  m_saving.clear();
  return true;
}

// Dereferences the report unchecked, as save() does: follow() has just tested it for null.
void DiagnosticsPage::copy() const {
  const std::string text = diagnosticsText(*m_services.diagnosticsReport());
  gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_view), GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

void DiagnosticsPage::save() {
  // The engine downloads the text and saves it as any other download
  // (WindowServices::adopt); the shell writes no file itself. A data:
  // address, since downloads run in the engine's network process, which
  // cannot load the shell's scheme.
  const std::string text = diagnosticsText(*m_services.diagnosticsReport());
  GCharHandle encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
  // Base64 carries line breaks, `#` and non-ASCII bytes through the address unharmed: the text
  // "Hi" gives "data:text/plain;charset=utf-8;base64,SGk=". Stored before the download starts, so
  // that claims() has it to compare.
  m_saving = std::string("data:text/plain;charset=utf-8;base64,") + encoded.get();
  auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(m_view, m_saving.c_str()));
}

}  // namespace wshell::gtk
