// What the window offers a user beyond the page, decided without a toolkit:
// which pages are the service's own (they alone may download, print, notify
// and ask for a password), the name a download is saved under, the zoom
// steps, and the words of the shell's error page. The GTK backend asks here;
// a Windows backend asks the same.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/url.h"
#include "shell/core/user_policy.h"

namespace wshell {

// The start page's origin: the service. Everything a page can ask of the
// user's desktop (a file in the download folder, a print dialog, a
// notification, a password dialog) is granted to it and to no one else.
class ServiceOrigin {
 public:
  explicit ServiceOrigin(std::optional<Url> start);

  // `uri` is a page, frame or resource of the service. A `blob:` URL counts
  // by the origin it was made in; `data:` and opaque URLs never count.
  bool contains(std::string_view uri) const;
  // Who a document at `uri` is to the user policy: the service or anyone else.
  Requester requester(std::string_view uri) const { return contains(uri) ? Requester::Service : Requester::Foreign; }
  // `host` and `port` are the start page's (an HTTP authentication request,
  // which names no scheme: another port on the same host is another server).
  bool isServer(std::string_view host, std::uint16_t port) const;
  // "https://host[:port]", or empty without a start page.
  const std::string& origin() const { return m_origin; }

 private:
  std::optional<Url> m_start;
  std::string m_origin;
};

// The name a download is saved under, from the name the server or the page
// suggests: its last path part, without control characters, format and
// separator characters (format_characters.h), leading dots
// (never hidden) or trailing dots and spaces, at most kMaxNameBytes bytes
// (cut at a character boundary, keeping the extension). Nothing usable left
// gives kFallbackDownloadName.
inline constexpr std::string_view kFallbackDownloadName = "download";
inline constexpr std::size_t kMaxNameBytes = 200;
std::string cleanDownloadName(std::string_view suggested);

// The first of `name`, `stem (1).ext`, `stem (2).ext`, ... for which `taken`
// answers false. Gives up (nullopt) after kMaxNameAttempts names.
inline constexpr int kMaxNameAttempts = 1000;
std::optional<std::string> freeName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The download bar shows kShownDownloads rows at most, so that any number of
// downloads leaves the page its room: the newest running downloads first,
// then the newest finished ones. `running` holds one flag per download,
// oldest first; the result says which of them get a row. The others are
// folded into one line, foldedDownloadsText.
inline constexpr std::size_t kShownDownloads = 3;
std::vector<bool> shownDownloads(const std::vector<bool>& running);
std::string foldedDownloadsText(std::size_t folded);

// Page zoom: the steps Ctrl+plus and Ctrl+minus walk through, 30 % to 300 %.
// From a level between two steps, each key goes to the next step its way.
inline constexpr double kZoomSteps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
inline constexpr double kDefaultZoom = 1.0;
enum class ZoomDirection { In, Out };
double nextZoom(double current, ZoomDirection direction);

// Why a page of the service could not be loaded, in the words of the error
// page. ProcessGone: the engine's process behind the page kept ending, and
// the page is not loaded again by itself. ProxySignIn: the proxy the system
// chose asked for a password, and the user cancelled its dialog or the proxy
// refused what was typed.
enum class LoadFailure { Refused, HostNotFound, TimedOut, Certificate, Network, ProcessGone, ProxySignIn };

struct FailureText {
  std::string_view chinese;
  std::string_view english;
};
FailureText failureText(LoadFailure failure);

// `text` appended to `out` as HTML text or attribute value (&, <, >, ").
void appendHtmlEscaped(std::string& out, std::string_view text);

// The error page's whole document: Chinese first, English beneath, the
// cause, that the page is tried again by itself (except for ProcessGone),
// a "重试 / Retry" link to `retryUri` and a "诊断信息 / Diagnostics" link to
// `diagnosticsUri`. Needs no script.
std::string errorPageHtml(LoadFailure failure, std::string_view retryUri, std::string_view diagnosticsUri);

// While the error page shows (for any failure but Certificate and
// ProcessGone) the failed page is tried again this often. Chosen so that a
// service back after a short outage is found within seconds, at the cost of
// one failed connection per interval while it is away.
inline constexpr unsigned kRetrySeconds = 5;

// Whether the error page for `failure` tries the failed page again by itself,
// every kRetrySeconds / when the network comes back. A proxy's sign-in never
// is: each try would ask for the password again; its "重试 / Retry" asks.
bool retriesOnTimer(LoadFailure failure);
bool retriesOnNetwork(LoadFailure failure);

// A page script for every document, top level and frame, of every backend.
// An engine names no frame when it raises a print dialog or a permission
// prompt: it tells the shell only that the page asked. So what the policy
// refuses a frame of another origin is refused inside that frame, before
// the engine hears of it: a script at the start of every document (about:blank,
// srcdoc and sandboxed frames included, which the engine gives it too) takes
// away window.print, document.execCommand('print') and
// Notification.requestPermission there, each locked so that the frame's own
// scripts cannot put the engine's back; the built-ins the wrapper calls are
// taken before any script of the page runs. A request the engine raises thus
// comes from a document of the service or from the top document, and is
// decided by the top document's origin.
//
// The service's own requestPermission() is answered from the permission it
// was given at start: WebKit answers a request made without the user's
// click "denied" even where the permission is granted.
std::string frameLocksScript(std::string_view serviceOrigin);

}  // namespace wshell
