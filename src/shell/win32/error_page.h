// The shell's own error page on WebView2: the page itself, a document of the
// shell's (NavigateToString), never the service's, so the bridge refuses it
// everything; and the engine's events that concern it (a top navigation
// that failed, the one that brought the page up, the Network List Manager's
// word that the network is back, the retry timer), reported to the user
// services' base (core/user_services_base.h), which decides when the page
// shows, when it retries and how an ended process is recovered.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/core/user_services_base.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

class RepeatingTimer;
class NetworkWatch;

class ErrorPage : public std::enable_shared_from_this<ErrorPage> {
 public:
  // `services` are the view's and outlive the page.
  ErrorPage(ComPtr<ICoreWebView2> webview, UserServicesBase& services);
  ~ErrorPage();
  ErrorPage(const ErrorPage&) = delete;
  ErrorPage& operator=(const ErrorPage&) = delete;

  // Shows the page for the services' failure; from the first one on, the
  // network's return is heard.
  void show();
  // Shows the diagnostics page `html`, a document of the shell's as this
  // page is.
  void showDiagnostics(const std::string& html);
  void startTimer(unsigned seconds);
  void stopTimer();
  // The shell has asked for one of its pages and its navigation has not
  // started: the next one is the page's own.
  bool opening() const { return m_pending; }
  // A navigation of the top document is under way.
  bool loading() const { return m_loading.has_value(); }

  // What the web view's top document does, as the user services hear it.
  void navigationStarting(UINT64 id, const std::string& uri);
  void contentLoading(UINT64 id);
  void navigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);

 private:
  ComPtr<ICoreWebView2> m_webview;
  UserServicesBase& m_services;
  // The top navigation under way, its address, and the one that loads the
  // error page.
  std::optional<UINT64> m_loading;
  std::string m_loadingUri;
  enum class Page { Error, Diagnostics };
  void navigateTo(const std::string& html, Page page);
  bool m_pending = false;
  Page m_pendingPage = Page::Error;
  // The navigation that loads a page of the shell's, and which.
  std::optional<UINT64> m_navigation;
  Page m_page = Page::Error;
  std::unique_ptr<RepeatingTimer> m_retryTimer;
  ComPtr<NetworkWatch> m_network;
};

}  // namespace wshell::win32
