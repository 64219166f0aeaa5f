// Message form (docs/bridge.md): a call is a POST whose body is the JSON text
// {"key": <invoke key>, "cmd": <command name>, "args": <JSON value>,
// "top": <bool>}, sent as text/plain so that the engine needs no preflight.
// The reply is 200 with the JSON reply as body, or 400 with the failure
// text; both carry Access-Control-Allow-Origin set to the caller's own
// origin, so only the calling frame can read them.
#include "shell/win32/ipc_transport.h"

#include <shlwapi.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "shell/core/call_transport.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// How much of a body one turn of the loop reads: small enough that a large
// body is read over several turns.
constexpr std::size_t kReadChunk = 1024 * 1024;

// The request of one call, answered exactly once: by the core, or with a
// refusal when the core drops it or the transport cannot read it.
class DeferredReply final : public CallReply {
 public:
  DeferredReply(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
                ComPtr<ICoreWebView2Deferral> deferral)
      : m_environment(std::move(environment)), m_args(std::move(args)), m_deferral(std::move(deferral)) {}
  ~DeferredReply() override {
    if (m_deferral) refuse();
  }
  DeferredReply(const DeferredReply&) = delete;
  DeferredReply& operator=(const DeferredReply&) = delete;

  void finish(CallAnswer answer, const std::optional<std::string>& origin) override {
    const ResponseHead head = responseHead(answer, origin);
    std::string headers = "Content-Type: " + std::string(head.contentType);
    for (const auto& [name, value] : head.headers) headers.append("\r\n").append(name).append(": ").append(value);
    const std::wstring reason(head.reason.begin(), head.reason.end());  // ASCII
    respond(head.status, reason.c_str(), headers, answer.body);
  }

  void refuse() override { respond(403, L"Forbidden", "Cache-Control: no-store", {}); }

 private:
  void respond(int status, const wchar_t* reason, const std::string& headers, std::string_view body) {
    if (!m_deferral) return;
    auto stream = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    const auto wideHeaders = toWide(headers);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (stream && wideHeaders &&
        SUCCEEDED(m_environment->CreateWebResourceResponse(stream.get(), status, reason, wideHeaders->c_str(),
                                                           response.put()))) {
      m_args->put_Response(response.get());
    }
    // Without a response (no memory for one) nothing answers the scheme:
    // the page sees a failed fetch all the same.
    std::exchange(m_deferral, {})->Complete();
  }

  ComPtr<ICoreWebView2Environment> m_environment;
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> m_args;
  ComPtr<ICoreWebView2Deferral> m_deferral;
};

// One call's body on its way in.
struct BodyRead {
  std::weak_ptr<HostLink> link;
  ComPtr<IStream> stream;
  std::unique_ptr<DeferredReply> reply;
  PageCall call;
};

void readMore(std::unique_ptr<BodyRead> read) {
  const auto link = read->link.lock();
  // The engine is gone: the reply refuses as it goes.
  if (!link || link->host() == nullptr) return;
  bool done = !read->stream;
  if (!done) {
    const std::span<char> into = read->call.body.free();
    ULONG count = 0;
    const HRESULT result =
        read->stream->Read(into.data(), static_cast<ULONG>(std::min(into.size(), kReadChunk)), &count);
    // A body that cannot be read is not answered.
    if (FAILED(result)) return;
    read->call.body.filled(count);
    // Nothing past the cap is read: the call is refused on what came before it.
    done = count == 0 || read->call.body.overCap();
  }
  if (done) {
    link->host()->call(std::move(read->call), std::move(read->reply));
    return;
  }
  // The next chunk at the loop's next turn.
  auto next = std::make_shared<std::unique_ptr<BodyRead>>(std::move(read));
  dispatchToLoop([next] { readMore(std::move(*next)); });
}

std::optional<std::string> originOf(ICoreWebView2WebResourceRequest* request) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  BOOL present = FALSE;
  if (FAILED(request->get_Headers(headers.put())) || !headers || FAILED(headers->Contains(L"Origin", &present)) ||
      !present) {
    return std::nullopt;
  }
  TaskString value;
  if (FAILED(headers->GetHeader(L"Origin", value.put()))) return std::nullopt;
  return toUtf8(value.view());
}

}  // namespace

void takeCallRequest(const std::shared_ptr<HostLink>& link, const ComPtr<ICoreWebView2Environment>& environment,
                     ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& label, PageId page) {
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) return;
  auto reply = std::make_unique<DeferredReply>(
      environment, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args), std::move(deferral));
  ComPtr<ICoreWebView2WebResourceRequest> request;
  TaskString method;
  if (link->host() == nullptr || FAILED(args->get_Request(request.put())) || !request ||
      FAILED(request->get_Method(method.put())) || method.view() != L"POST") {
    return;  // loads of the scheme that are not calls (an image, a navigation) get the refusal
  }

  auto read = std::make_unique<BodyRead>();
  read->link = link;
  read->reply = std::move(reply);
  read->call.origin = originOf(request.get());
  read->call.label = label;
  read->call.page = page;
  request->get_Content(read->stream.put());
  readMore(std::move(read));
}

}  // namespace wshell::win32
