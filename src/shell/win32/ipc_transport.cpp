#include "shell/win32/ipc_transport.h"

#include <shlwapi.h>

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "shell/core/call_transport.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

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

// The request as the core reads it: its content stream, read as the
// engine holds it, at once.
class ResourceRequest final : public CallRequest {
 public:
  explicit ResourceRequest(ComPtr<ICoreWebView2WebResourceRequest> request) : m_request(std::move(request)) {
    m_request->get_Content(m_content.put());
  }

  std::string method() const override {
    TaskString method;
    if (FAILED(m_request->get_Method(method.put()))) return {};
    return toUtf8(method.view());
  }

  std::optional<std::string> header(std::string_view name) const override {
    const std::optional<std::wstring> wide = toWide(name);
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    BOOL present = FALSE;
    if (!wide || FAILED(m_request->get_Headers(headers.put())) || !headers ||
        FAILED(headers->Contains(wide->c_str(), &present)) || !present) {
      return std::nullopt;
    }
    TaskString value;
    if (FAILED(headers->GetHeader(wide->c_str(), value.put()))) return std::nullopt;
    return toUtf8(value.view());
  }

  void readSome(std::span<char> into, ReadDone done) override {
    if (!m_content) return done(0);
    ULONG count = 0;
    if (FAILED(m_content->Read(into.data(), static_cast<ULONG>(into.size()), &count))) return done(std::nullopt);
    done(count);
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> m_request;
  ComPtr<IStream> m_content;
};

}  // namespace

void takeCallRequest(const std::shared_ptr<HostLink>& link, const ComPtr<ICoreWebView2Environment>& environment,
                     ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& label, PageId page) {
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) return;
  auto reply = std::make_unique<DeferredReply>(
      environment, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args), std::move(deferral));
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;  // the reply refuses as it goes
  receiveCall(link, label, page, std::make_unique<ResourceRequest>(std::move(request)), std::move(reply));
}

}  // namespace wshell::win32
