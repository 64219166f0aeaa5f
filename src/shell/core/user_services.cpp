/*
 * Answers the questions a window has about its service: which addresses belong to it, what a
 * download is called, which downloads get a row, how zoom moves, and what the error page and the
 * page script say. Apart from ServiceOrigin, which keeps the start page it was built with, these
 * are free functions without state, so they can be called in any order. UserServicesBase calls
 * them for its requesters, zoom steps and retries. The error page draws its wording and its
 * promise of a retry from the same functions that the retry logic asks, and the page script draws
 * its locks from the user policy.
 */
#include "shell/core/user_services.h"

#include <algorithm>
#include <iterator>

#include "shell/core/format_characters.h"
#include "shell/core/json.h"
#include "shell/core/user_policy.h"

namespace wshell {
namespace {

// A `blob:` URL carries the origin of the document that made it.
constexpr std::string_view kBlobPrefix = "blob:";

// Takes an unsigned char because a plain char may be signed: the bytes of a UTF-8 sequence, 0x80
// and up, would then be negative and count as below 0x20.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The byte count of `text` cut to at most `limit` bytes without splitting a
// UTF-8 sequence.
std::size_t utf8Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Reading text[cut] is in range because text is longer than limit here. Bytes of the form
  // 10xxxxxx continue a character, so the cut steps back to the byte that starts one: "ab€" is 5
  // bytes, and a limit of 4 steps back over two continuation bytes to 2, leaving "ab".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// "name.ext" → {"name", ".ext"}; a name without a dot past its first byte has no extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  // ".profile" is all stem, while "a.tar.gz" splits at its last dot into "a.tar" and ".gz". Both
  // parts are views into name and last only as long as its bytes do.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}


}  // namespace

ServiceOrigin::ServiceOrigin(std::optional<Url> start) : m_start(std::move(start)) {
  // A start page that is not hierarchical leaves the origin empty, though m_start stays set.
  if (m_start && m_start->hierarchical()) m_origin = m_start->origin();
}

bool ServiceOrigin::contains(std::string_view uri) const {
  if (!m_start) return false;
  if (uri.size() > kBlobPrefix.size() && equalsIgnoringAsciiCase(uri.substr(0, kBlobPrefix.size()), kBlobPrefix))
    uri.remove_prefix(kBlobPrefix.size());
  const auto view = UrlView::parse(uri);
  // An address without a host is turned away before origins are compared, so it never counts,
  // whatever the start page is.
  return view && !view->host.empty() && m_start->sameOrigin(*view);
}

bool ServiceOrigin::isServer(std::string_view host, std::uint16_t port) const {
  return m_start && !host.empty() && equalsIgnoringAsciiCase(host, m_start->host()) &&
         m_start->effectivePort() == port;
}

// Goes over the text once and escapes whatever it finds, so "&amp;" becomes "&amp;amp;": pass raw
// text only. A single quote stays as it is, so an attribute value must stand in double quotes.
void appendHtmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string cleanDownloadName(std::string_view suggested) {
  // Only the last path part, whichever separator the server used.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  // Format and separator characters would show a name other than the one
  // saved: a one-line row ends at a line separator, a bidi mark turns the
  // extension around.
  std::string name;
  const std::string visible = withoutFormatCharacters(suggested);
  std::copy_if(visible.begin(), visible.end(), std::back_inserter(name),
               [](char c) { return !isControl(static_cast<unsigned char>(c)); });
  // Leading dots would hide the file; trailing dots and spaces are dropped
  // by Windows and only confuse here.
  const auto first = name.find_first_not_of(". ");
  // Catches names such as "..." and suggestions that end in a slash. Past this point at least one
  // byte is neither dot nor space, so the trimming below cannot empty the name.
  if (first == std::string::npos) return std::string(kFallbackDownloadName);
  name.erase(0, first);
  name.erase(name.find_last_not_of(". ") + 1);
  if (name.size() > kMaxNameBytes) {
    auto [stem, extension] = splitExtension(name);
    // An extension over 100 bytes is dropped whole, which leaves the stem at least half of the
    // limit. With ".pdf" the stem may keep 196 bytes.
    if (extension.size() > kMaxNameBytes / 2) extension = {};
    // Built in a string of its own because stem and extension still point into name.
    std::string shortened(stem.substr(0, utf8Cut(stem, kMaxNameBytes - extension.size())));
    shortened += extension;
    name = std::move(shortened);
  }
  return name;
}

std::optional<std::string> freeName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  const auto [stem, extension] = splitExtension(name);
  // The first attempt tests the plain name, so attempt n tests the number n - 1. With "report.pdf"
  // and "report (1).pdf" taken, the third attempt returns "report (2).pdf".
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    if (!taken(candidate)) return candidate;
    candidate = std::string(stem) + " (" + std::to_string(attempt) + ")" + std::string(extension);
  }
  return std::nullopt;
}

std::vector<bool> shownDownloads(const std::vector<bool>& running) {
  std::vector<bool> shown(running.size(), false);
  std::size_t rows = 0;
  // Both passes share the row count, so finished downloads get only the rows that running ones
  // leave. For running flags {1,0,0,1,0} the first pass marks indexes 3 and 0, the second marks 4,
  // and the limit of 3 is reached.
  for (const bool wanted : {true, false}) {
    // The index is tested before it is decremented, so the body sees size - 1 down to 0 and an
    // empty list is never read.
    for (std::size_t i = running.size(); i-- > 0 && rows < kShownDownloads;) {
      if (running[i] == wanted) {
        shown[i] = true;
        ++rows;
      }
    }
  }
  return shown;
}

std::string foldedDownloadsText(std::size_t folded) {
  const std::string count = std::to_string(folded);
  return "另有 " + count + " 个下载 / " + count + (folded == 1 ? " more download" : " more downloads");
}

double nextZoom(double current, ZoomDirection direction) {
  // A level set elsewhere may lie between two steps; a hair's tolerance keeps
  // a step that was reached by arithmetic from counting as "between".
  constexpr double kTolerance = 1e-3;
  if (direction == ZoomDirection::In) {
    // Relies on kZoomSteps being in ascending order. From 1.05 zooming in gives 1.1; from
    // 1.0999999 it gives 1.25, since 1.1 lies within the tolerance.
    for (double step : kZoomSteps) {
      if (step > current + kTolerance) return step;
    }
    // No step lies above the current level, so the result is the largest step, even from a level
    // beyond it.
    return *std::rbegin(kZoomSteps);
  }
  for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step) {
    if (*step < current - kTolerance) return *step;
  }
  return kZoomSteps[0];
}

FailureText failureText(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::Refused:
      return {"服务器拒绝了连接，服务可能暂时不可用。", "The server refused the connection; the service may be down for a moment."};
    case LoadFailure::HostNotFound:
      return {"找不到服务器，请检查网络连接。", "The server could not be found; check the network connection."};
    case LoadFailure::TimedOut:
      return {"服务器响应超时。", "The server took too long to answer."};
    case LoadFailure::Certificate:
      return {"服务器的安全证书不可信。为保护您的数据，连接已停止。",
              "The server's security certificate is not trusted. The connection was stopped to protect your data."};
    case LoadFailure::Network:
      return {"网络连接出错。", "The network connection failed."};
    case LoadFailure::ProcessGone:
      return {"页面多次意外停止，已不再自动重新加载。", "The page stopped unexpectedly several times and is not reloaded by itself any more."};
    case LoadFailure::ProxySignIn: return {"代理服务器需要登录", "The proxy server requires a sign-in"};
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return {"网络连接出错。", "The network connection failed."};
}

bool retriesOnTimer(LoadFailure failure) {
  // Built on the network rule, so whatever the timer retries is also retried when the network
  // returns. A certificate error is the one failure that waits for the network alone.
  return failure != LoadFailure::Certificate && retriesOnNetwork(failure);
}

bool retriesOnNetwork(LoadFailure failure) {
  return failure != LoadFailure::ProcessGone && failure != LoadFailure::ProxySignIn;
}

std::string errorPageHtml(LoadFailure failure, std::string_view retryUri, std::string_view diagnosticsUri) {
  const FailureText text = failureText(failure);
  std::string page =
      "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\">"
      "<title>无法打开页面 / The page could not be opened</title><style>"
      "body{font-family:sans-serif;background:#f3f6fa;color:#333;margin:0}"
      "main{max-width:520px;margin:120px auto;background:#fff;padding:32px;border-radius:8px;"
      "box-shadow:0 2px 12px rgba(0,0,0,.12)}"
      "h1{font-size:22px;margin-top:0}p.en{color:#666}"
      "a.retry{display:inline-block;margin-top:16px;padding:10px 24px;background:#1f6fb5;color:#fff;"
      "border-radius:4px;text-decoration:none}"
      "a.diagnostics{display:inline-block;margin:16px 0 0 16px;color:#1f6fb5}"
      "</style></head><body><main>"
      "<h1>无法打开页面</h1><p id=\"cause\">";
  // Follows the network rule, not the timer's, because the sentence promises a retry when the
  // network comes back; a certificate error's page therefore carries it too.
  const bool retriesItself = retriesOnNetwork(failure);
  appendHtmlEscaped(page, text.chinese);
  page += "</p>";
  if (retriesItself) page += "<p>网络恢复后将自动重试。</p>";
  page += "<h1 lang=\"en\">The page could not be opened</h1><p class=\"en\" id=\"cause-en\">";
  appendHtmlEscaped(page, text.english);
  page += "</p>";
  if (retriesItself) page += "<p class=\"en\">The page is tried again by itself when the network comes back.</p>";
  page += "<a class=\"retry\" id=\"retry\" href=\"";
  // An address with a query needs this: "?a=1&b=2" is written with "&amp;", which the HTML parser
  // turns back before the link is followed.
  appendHtmlEscaped(page, retryUri);
  page += "\">重试 / Retry</a><a class=\"diagnostics\" id=\"diagnostics\" href=\"";
  appendHtmlEscaped(page, diagnosticsUri);
  page += "\">诊断信息 / Diagnostics</a></main></body></html>";
  return page;
}

std::string frameLocksScript(std::string_view serviceOrigin) {
  // These two sample requests stand for any frame of another origin. The policy's answers decide
  // which locks are written, so a change of policy changes the script without an edit here.
  const UserRequest foreignPrint{.kind = RequestKind::Print, .requester = Requester::Foreign, .place = Place::Frame};
  const UserRequest foreignNotifications{.kind = RequestKind::Permission, .requester = Requester::Foreign,
                                         .place = Place::Frame, .permission = PermissionKind::Notifications};
  const bool lockPrint = decide(foreignPrint) == UserAction::Refuse;
  const bool lockNotifications = decide(foreignNotifications) == UserAction::Refuse;
  // jsonText makes the origin a quoted literal of the script. A document of the service returns
  // early, so the locks appended below run only in other origins; a sandboxed frame with an opaque
  // origin reports "null" and gets them too.
  std::string script = "(function () {\n'use strict';\nvar service = " + jsonText(std::string(serviceOrigin)) + R"(;
var apply = Reflect.apply, lower = String.prototype.toLowerCase, resolved = Promise.resolve.bind(Promise);
function lock(object, name, value) {
  Object.defineProperty(object, name, {value: value, writable: false, configurable: false});
}
function answer(permission, callback) {
  var promise = resolved(permission);
  if (typeof callback === 'function') promise.then(callback);
  return promise;
}
var notifications = typeof Notification === 'function' ? Notification : null;
if (self.origin === service) {
  if (notifications) {
    var ask = notifications.requestPermission;
    notifications.requestPermission = function (callback) {
      if (notifications.permission === 'granted') return answer('granted', callback);
      return apply(ask, notifications, arguments);
    };
  }
  return;
}
)";
  if (lockPrint) {
    // The command is turned into a string once, and that same string is both compared and passed
    // on. An object whose toString answers differently each time thus cannot be checked as one
    // command and run as another. Lower-casing makes "PRINT" count as well.
    script += R"(lock(window, 'print', function () {});
var execCommand = Document.prototype.execCommand;
lock(Document.prototype, 'execCommand', function (command) {
  var name = String(command);
  if (apply(lower, name, []) === 'print') return false;
  var rest = [name];
  for (var i = 1; i < arguments.length; ++i) rest[i] = arguments[i];
  return apply(execCommand, this, rest);
});
)";
  }
  if (lockNotifications) {
    // Answers through both the promise and the older callback form, so a page waiting on either
    // one goes on.
    script += "if (notifications) lock(notifications, 'requestPermission', function (callback) {"
              " return answer('denied', callback); });\n";
  }
  // Closes the function opened with the script's first line; whatever is appended must come before
  // this.
  return script + "})();";
}

}  // namespace wshell
