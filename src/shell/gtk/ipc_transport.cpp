#include "shell/gtk/ipc_transport.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "shell/core/call_transport.h"
#include "shell/gtk/engine.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {
namespace {

void finishUnanswered(WebKitURISchemeRequest* request) {
  // The page sees a failed load and nothing else.
  GErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a command call"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, const std::optional<std::string>& origin, CallAnswer answer) {
  const ResponseHead head = responseHead(answer, origin);
  const gsize size = answer.body.size();
  // The stream reads the reply's own text, which goes when the engine has read it.
  auto body = std::make_unique<std::string>(std::move(answer.body));
  const char* text = body->data();
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
      text, size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, body.release()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(head.status),
                                        std::string(head.reason).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : head.headers) {
    soup_message_headers_append(headers, std::string(name).c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(head.contentType).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The request a call came in, answered through the core.
class SchemeReply final : public CallReply {
 public:
  explicit SchemeReply(GObjectPtr<WebKitURISchemeRequest> request) : m_request(std::move(request)) {}
  void finish(CallAnswer answer, const std::optional<std::string>& origin) override {
    respond(m_request.get(), origin, std::move(answer));
  }
  void refuse() override { finishUnanswered(m_request.get()); }

 private:
  GObjectPtr<WebKitURISchemeRequest> m_request;
};

// The request as the core reads it. A stream that can be polled gives what
// it already has at once, so a small body is read in the turn of the loop it
// came in; the rest of a large one comes from reads that end at later turns.
class SchemeRequest final : public CallRequest {
 public:
  explicit SchemeRequest(WebKitURISchemeRequest* request)
      : m_request(GObjectPtr<WebKitURISchemeRequest>::share(request)),
        m_body(GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {}

  std::string method() const override {
    const gchar* method = webkit_uri_scheme_request_get_http_method(m_request.get());
    return method == nullptr ? std::string() : std::string(method);
  }

  std::optional<std::string> header(std::string_view name) const override {
    const char* value = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(m_request.get()),
                                                     std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  void readSome(std::span<char> into, ReadDone done) override {
    GInputStream* stream = m_body.get();
    if (stream == nullptr) return done(0);
    GPollableInputStream* pollable = G_IS_POLLABLE_INPUT_STREAM(stream) ? G_POLLABLE_INPUT_STREAM(stream) : nullptr;
    if (pollable != nullptr && g_pollable_input_stream_can_poll(pollable)) {
      GError* rawError = nullptr;
      const gssize count =
          g_pollable_input_stream_read_nonblocking(pollable, into.data(), into.size(), nullptr, &rawError);
      GErrorHandle error(rawError);
      if (count >= 0) return done(static_cast<std::size_t>(count));
      if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return done(std::nullopt);
    }
    // The read owns `done` until it ends; GIO ends every read it starts.
    g_input_stream_read_async(stream, into.data(), into.size(), G_PRIORITY_DEFAULT, nullptr, &SchemeRequest::onRead,
                              new ReadDone(std::move(done)));
  }

 private:
  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<ReadDone> done(static_cast<ReadDone*>(data));
    GError* rawError = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &rawError);
    GErrorHandle error(rawError);
    (*done)(count < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(count)));
  }

  GObjectPtr<WebKitURISchemeRequest> m_request;
  GObjectPtr<GInputStream> m_body;
};

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const std::shared_ptr<HostLink> link = static_cast<std::weak_ptr<HostLink>*>(data)->lock();
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const WebviewIdentity* identity = view == nullptr ? nullptr : identityOf(view);
  // Web views the shell did not make, and requests after the engine, get nothing.
  if (!link || identity == nullptr) {
    finishUnanswered(request);
    return;
  }
  receiveCall(link, identity->label, identity->page, std::make_unique<SchemeRequest>(request),
              std::make_unique<SchemeReply>(GObjectPtr<WebKitURISchemeRequest>::share(request)));
}

}  // namespace

void registerCallScheme(WebKitWebContext* context, const std::shared_ptr<HostLink>& link) {
  const std::string scheme(kCallScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The context may outlive the engine: its handler holds the link weakly.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &onRequest, new std::weak_ptr<HostLink>(link),
                                         [](gpointer data) { delete static_cast<std::weak_ptr<HostLink>*>(data); });
}

}  // namespace wshell::gtk
