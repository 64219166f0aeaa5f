// The shell's diagnostics page in a GTK window. When it opens, what it shows
// and where its "返回 / Back" goes are the user services' base's
// (core/user_services_base.h), its facts and words the core's
// (core/diagnostics.h); here it is served under the error page's own scheme
// and guarded the same way (a page's navigation, frame, link, form, fetch or
// history step never reaches it: only the shell opens it), and its links
// are navigations the shell intercepts: "复制 / Copy" puts the report's text
// on the clipboard, "保存 / Save" has the engine download the text (as a
// data: address) like any download (the user's download folder, a free
// name, the download bar), "返回 / Back" asks the base.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/user_services_base.h"

namespace wshell::gtk {

inline constexpr const char* kDiagnosticsUri = "wshell-error://diagnostics/";
// The pages' links; never documents.
inline constexpr const char* kOpenDiagnosticsUri = "wshell-error://open-diagnostics/";
inline constexpr const char* kCopyUri = "wshell-error://copy/";
inline constexpr const char* kSaveUri = "wshell-error://save/";
inline constexpr const char* kBackUri = "wshell-error://back/";

class DiagnosticsPage {
 public:
  // `services` are the view's and outlive the page.
  DiagnosticsPage(WebKitWebView* view, UserServicesBase& services);
  ~DiagnosticsPage();
  DiagnosticsPage(const DiagnosticsPage&) = delete;
  DiagnosticsPage& operator=(const DiagnosticsPage&) = delete;

  // The page the scheme serves `view` at `uri` while the shell opens or
  // shows it; nullopt for anything else.
  static std::optional<std::string> serve(WebKitWebView* view, std::string_view uri);

  // A navigation to `uri`: one of the pages' links, carried out when the page
  // it belongs to shows (the error page's "诊断信息 / Diagnostics", this
  // page's own), true; false for any other address.
  bool follow(std::string_view uri);
  // Whether `download` is the one this page's "保存 / Save" started (once).
  bool claims(WebKitDownload* download);

 private:
  void copy() const;
  void save();

  WebKitWebView* m_view;
  UserServicesBase& m_services;
  // The address "保存 / Save" had the engine download, until it is claimed.
  std::string m_saving;
};

}  // namespace wshell::gtk
