// The shell's diagnostics page in a GTK window (the facts and words are the
// core's, core/diagnostics.h): opened by the policy's chord on any page and
// by the error page's "诊断信息 / Diagnostics" link, served under the error
// page's own scheme and guarded the same way (a page's navigation, frame,
// link, form, fetch or history step never reaches it: only the shell opens
// it). Its links are navigations the shell intercepts: "复制 / Copy" puts
// the report's text on the clipboard, "保存 / Save" has the engine download
// the text (as a data: address) like any download (the user's download
// folder, a free name, the download bar), "返回 / Back" returns to the page that was shown, or the
// start page.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/diagnostics.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

inline constexpr const char* kDiagnosticsUri = "wshell-error://diagnostics/";
// The page's links and the error page's; never documents.
inline constexpr const char* kOpenDiagnosticsUri = "wshell-error://open-diagnostics/";
inline constexpr const char* kCopyUri = "wshell-error://copy/";
inline constexpr const char* kSaveUri = "wshell-error://save/";
inline constexpr const char* kBackUri = "wshell-error://back/";

class ContextServices;
class ErrorPage;

class DiagnosticsPage {
 public:
  DiagnosticsPage(WebKitWebView* view, ContextServices& context, ErrorPage& errorPage);
  ~DiagnosticsPage();
  DiagnosticsPage(const DiagnosticsPage&) = delete;
  DiagnosticsPage& operator=(const DiagnosticsPage&) = delete;

  struct Document {
    std::string body;
    const char* type;
  };
  // What the scheme serves `view` at `uri`: this page, while the shell opens
  // or shows it; nullopt for anything else.
  static std::optional<Document> serve(WebKitWebView* view, std::string_view uri);

  // Shows the page with the facts as they are now; on the page itself, the
  // facts anew.
  void open();
  bool showing() const { return m_showing; }
  // The shell is loading the page: the one way in.
  bool opening() const { return m_opening; }
  // A navigation to `uri`: one of the page's links (or the error page's,
  // while that page shows) carried out, true; false for any other address.
  bool follow(std::string_view uri, bool errorPageShows);
  // Whether `download` is the one the page's "保存 / Save" started (once).
  bool claims(WebKitDownload* download);

 private:
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void copy() const;
  void save();
  void back();

  WebKitWebView* m_view;
  ContextServices& m_context;
  ErrorPage& m_errorPage;
  std::optional<DiagnosticsReport> m_report;
  // Where "返回 / Back" goes: the error page, or this address.
  bool m_backToErrorPage = false;
  std::string m_backUri;
  bool m_showing = false;
  bool m_opening = false;
  // The address the page's "保存 / Save" has the engine download, until the
  // download is claimed.
  std::string m_saving;
  std::vector<SignalConnection> m_signals;
};

}  // namespace wshell::gtk
