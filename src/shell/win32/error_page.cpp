#include "shell/win32/error_page.h"

#include <netlistmgr.h>
#include <ocidl.h>

#include <functional>
#include <utility>

#include "shell/core/dispatch.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {

// ---- The retry timer and the network watch ---------------------------------------

// Runs `tick` on the loop every `seconds` while it lives. A thread-pool
// timer: its callback only hands the tick to the loop (dispatchToLoop), and
// the destructor waits for a callback under way, so none runs after it.
class RepeatingTimer {
 public:
  RepeatingTimer(unsigned seconds, std::function<void()> tick) : m_tick(std::move(tick)) {
    m_timer = CreateThreadpoolTimer(&RepeatingTimer::fired, this, nullptr);
    if (m_timer == nullptr) return;
    // Relative due time: negative, in 100 ns units.
    ULARGE_INTEGER due{};
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(seconds) * 10'000'000);
    FILETIME dueTime{due.LowPart, due.HighPart};
    SetThreadpoolTimer(m_timer, &dueTime, seconds * 1000, 0);
  }
  ~RepeatingTimer() {
    if (m_timer == nullptr) return;
    SetThreadpoolTimer(m_timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(m_timer, TRUE);
    CloseThreadpoolTimer(m_timer);
  }
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

 private:
  static void CALLBACK fired(PTP_CALLBACK_INSTANCE, PVOID self, PTP_TIMER) {
    dispatchToLoop(static_cast<RepeatingTimer*>(self)->m_tick);
  }
  std::function<void()> m_tick;
  PTP_TIMER m_timer = nullptr;
};

// The system's word that the network came back: the Network List Manager's
// ConnectivityChanged event. Chosen over NotifyAddrChange and
// NotifyIpInterfaceChange because its events come as COM calls on this
// (single-threaded) apartment's thread, the loop's, with no thread of its
// own to hand over from; and because Wine provides it (its connection point
// takes the sink), where the other two are stubs there that fail or never
// call back. Without the manager the retry timer alone brings the page back.
class NetworkWatch final : public ComObject<INetworkListManagerEvents> {
 public:
  static ComPtr<NetworkWatch> start(std::function<void()> connected) {
    auto watch = ComPtr<NetworkWatch>::adopt(new NetworkWatch(std::move(connected)));
    ComPtr<INetworkListManager> manager;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                                reinterpret_cast<void**>(manager.put()))) ||
        !manager)
      return watch;
    auto container = manager.query<IConnectionPointContainer>();
    if (!container ||
        FAILED(container->FindConnectionPoint(__uuidof(INetworkListManagerEvents), watch->m_point.put())) ||
        !watch->m_point)
      return watch;
    if (FAILED(watch->m_point->Advise(static_cast<INetworkListManagerEvents*>(watch.get()), &watch->m_cookie)))
      watch->m_point.reset();
    return watch;
  }
  // The manager lets go of the sink.
  void stop() {
    m_connected = nullptr;
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.reset();
  }

  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    if (connectivity != NLM_CONNECTIVITY_DISCONNECTED && m_connected) m_connected();
    return S_OK;
  }

 private:
  explicit NetworkWatch(std::function<void()> connected) : m_connected(std::move(connected)) {}
  std::function<void()> m_connected;
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

namespace {

// What a failed navigation means to a user; nullopt for what is no failure
// to them (a navigation cancelled, by them or by the shell).
std::optional<LoadFailure> failureOf(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: return std::nullopt;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return LoadFailure::Certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return LoadFailure::Refused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return LoadFailure::HostNotFound;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return LoadFailure::TimedOut;
    // "Indicates that user lacks proper authentication credentials for a
    // proxy server": its dialog was cancelled.
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED: return LoadFailure::ProxySignIn;
    default: return LoadFailure::Network;
  }
}

}  // namespace

// ---- ErrorPage -----------------------------------------------------------------------

ErrorPage::ErrorPage(ComPtr<ICoreWebView2> webview, UserServicesBase& services)
    : m_webview(std::move(webview)), m_services(services) {}

ErrorPage::~ErrorPage() {
  if (m_network) m_network->stop();
}

void ErrorPage::navigationStarting(UINT64 id, const std::string& uri) {
  if (std::exchange(m_pending, false)) {
    m_navigation = id;
    m_page = m_pendingPage;
  }
  m_loading = id;
  m_loadingUri = uri;
}

void ErrorPage::contentLoading(UINT64 id) {
  const bool ours = m_navigation == id;
  m_services.committed(ours && m_page == Page::Error, ours && m_page == Page::Diagnostics);
}

void ErrorPage::navigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (m_loading != id) return;
  m_loading.reset();
  BOOL success = TRUE;
  args->get_IsSuccess(&success);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_WebErrorStatus(&status);
  const auto failure = success ? std::nullopt : failureOf(status);
  if (failure && m_navigation != id) m_services.loadFailed(m_loadingUri, *failure);
}

void ErrorPage::show() {
  navigateTo(errorPageHtml(m_services.errorPageFailure(), m_services.failedUri(), "wshell-error://open-diagnostics/"),
             Page::Error);
}

void ErrorPage::showDiagnostics(const std::string& html) { navigateTo(html, Page::Diagnostics); }

void ErrorPage::navigateTo(const std::string& html, Page page) {
  // The network is watched from the first page of the shell's own on, when
  // there may be something to retry: asking the network list manager for its
  // events is not on the way to the start page.
  if (!m_network) {
    const std::weak_ptr<ErrorPage> weak = weak_from_this();
    m_network = NetworkWatch::start([weak] {
      if (auto self = weak.lock()) self->m_services.networkBack();
    });
  }
  const auto wide = toWide(html);
  if (!wide) return;
  m_pending = true;
  m_pendingPage = page;
  m_webview->NavigateToString(wide->c_str());
}

void ErrorPage::startTimer(unsigned seconds) {
  const std::weak_ptr<ErrorPage> weak = weak_from_this();
  m_retryTimer = std::make_unique<RepeatingTimer>(seconds, [weak] {
    if (auto page = weak.lock()) page->m_services.retryDue();
  });
}

void ErrorPage::stopTimer() { m_retryTimer.reset(); }

}  // namespace wshell::win32
