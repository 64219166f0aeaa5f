// The shell's own error page for a page of the service that could not be
// loaded, on WebView2, and its retries: by the page's "重试 / Retry" link,
// by F5, by itself every kRetrySeconds (the core's user_services.h) while
// the page shows (except for a certificate error and for processes that
// kept ending), and at once when the Network List Manager reports the
// network back. The page is a document of the shell's (NavigateToString),
// never the service's, so the bridge refuses it everything.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/core/user_services.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

class RepeatingTimer;
class NetworkWatch;

class ErrorPage : public std::enable_shared_from_this<ErrorPage> {
 public:
  ErrorPage(ComPtr<ICoreWebView2> webview, const ServiceOrigin& service);
  ~ErrorPage();
  ErrorPage(const ErrorPage&) = delete;
  ErrorPage& operator=(const ErrorPage&) = delete;

  // Starts hearing the network; before the first navigation.
  void listen();

  bool showing() const { return m_showing; }
  // The shell has asked for the page and its navigation has not started:
  // the next one is the page's own.
  bool opening() const { return m_pending; }
  // The page for `failure`; its Retry link, a reload and the retries load `retryUri`.
  void show(LoadFailure failure, std::string retryUri);
  // Loads the failed page again.
  void retry();

  // What the web view's top document does, as the user services hear it.
  void navigationStarting(UINT64 id, const std::string& uri);
  void contentLoading(UINT64 id);
  void navigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);

 private:
  void retryTick();

  ComPtr<ICoreWebView2> m_webview;
  const ServiceOrigin& m_service;
  // The top navigation under way, its address, and the one that loads the
  // error page.
  std::optional<UINT64> m_loading;
  std::string m_loadingUri;
  bool m_pending = false;
  std::optional<UINT64> m_navigation;
  bool m_showing = false;
  std::optional<LoadFailure> m_failure;
  std::string m_failedUri;
  std::unique_ptr<RepeatingTimer> m_retryTimer;
  ComPtr<NetworkWatch> m_network;
};

}  // namespace wshell::win32
