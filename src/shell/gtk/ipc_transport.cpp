// Message form (docs/bridge.md): a call is a POST whose body is the JSON text
// {"key": <invoke key>, "cmd": <command name>, "args": <JSON value>,
// "top": <bool>}, sent as text/plain so that the engine needs no preflight.
// The reply is 200 with the JSON reply as body, or 400 with the failure
// text; both carry Access-Control-Allow-Origin set to the caller's own
// origin, so only the calling frame can read them.
//
// Any frame can post here, with or without the key, so what a post costs is
// bounded before anything is checked: the body is read a part per turn of the
// loop and no further than kMaxCallBytes, and the core parses a large one on
// a worker, with its nesting bounded (parseCallMessage).
#include "shell/gtk/ipc_transport.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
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

// How much of a body one asynchronous read asks for: small enough that a
// large body is read over several turns of the loop.
constexpr gsize kReadChunk = 1024 * 1024;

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

}  // namespace

// Lives on the loop's thread, as long as the transport.
class IpcTransport::State : public std::enable_shared_from_this<IpcTransport::State> {
 public:
  explicit State(PlatformHost& host) : m_host(&host) {}

  void detach() { m_host = nullptr; }

  void handle(WebKitURISchemeRequest* request) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const WebviewIdentity* identity = view == nullptr ? nullptr : identityOf(view);
    // Loads of the scheme that are not calls (an image, a navigation), and
    // web views the shell did not make, get nothing.
    if (m_host == nullptr || method == nullptr || g_strcmp0(method, "POST") != 0 || identity == nullptr) {
      finishUnanswered(request);
      return;
    }

    auto read = std::make_unique<BodyRead>();
    read->state = weak_from_this();
    read->request = GObjectPtr<WebKitURISchemeRequest>::share(request);
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    if (origin != nullptr) read->call.origin = origin;
    read->call.label = identity->label;
    read->call.page = identity->page;
    read->stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!read->stream) {
      bodyRead(std::move(read));
      return;
    }
    readMore(std::move(read));
  }

 private:
  // One call's body on its way in. Owned by whichever step runs next.
  struct BodyRead {
    std::weak_ptr<State> state;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> stream;
    PageCall call;
  };

  // A stream that can be polled gives what it already has at once, so a
  // small body is read in the turn of the loop it came in; the rest of a
  // large one comes over later turns, about kReadChunk in each.
  static void readMore(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->stream.get();
    GPollableInputStream* pollable = G_IS_POLLABLE_INPUT_STREAM(stream) ? G_POLLABLE_INPUT_STREAM(stream) : nullptr;
    if (pollable != nullptr && g_pollable_input_stream_can_poll(pollable)) {
      for (std::size_t budget = kReadChunk; budget > 0;) {
        const std::span<char> into = read->call.body.free();
        GError* rawError = nullptr;
        const gssize count = g_pollable_input_stream_read_nonblocking(
            pollable, into.data(), std::min(into.size(), budget), nullptr, &rawError);
        GErrorHandle error(rawError);
        if (count < 0 && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) break;
        if (!took(read, count)) return;
        budget -= static_cast<std::size_t>(count);
      }
    }
    const std::span<char> into = read->call.body.free();
    g_input_stream_read_async(stream, into.data(), std::min<std::size_t>(into.size(), kReadChunk),
                              G_PRIORITY_DEFAULT, nullptr, &State::onRead, read.release());
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* rawError = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &rawError);
    GErrorHandle error(rawError);
    if (took(read, count)) readMore(std::move(read));
  }

  // Takes what one read gave (`count` < 0: it failed). False once the body
  // is done with: handed to the core, or given up.
  static bool took(std::unique_ptr<BodyRead>& read, gssize count) {
    auto state = read->state.lock();
    if (!state || count < 0) {
      // The transport is gone, or the body cannot be read: nothing is answered.
      finishUnanswered(read->request.get());
      return false;
    }
    read->call.body.filled(static_cast<std::size_t>(count));
    // Nothing past the cap is read: the call is refused on what came before it.
    if (count == 0 || read->call.body.overCap()) {
      read->stream.reset();
      state->bodyRead(std::move(read));
      return false;
    }
    return true;
  }

  // The whole body (or the part up to the cap) is in: the core takes it.
  void bodyRead(std::unique_ptr<BodyRead> read) {
    if (m_host == nullptr) {
      finishUnanswered(read->request.get());
      return;
    }
    m_host->call(std::move(read->call), std::make_unique<SchemeReply>(std::move(read->request)));
  }

  PlatformHost* m_host;
};

IpcTransport::IpcTransport(WebKitWebContext* context, PlatformHost& host) : m_state(std::make_shared<State>(host)) {
  const std::string scheme(kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The context may outlive the transport: its handler holds only a weak
  // reference and answers nothing once the transport is gone.
  auto handler = std::make_unique<std::weak_ptr<State>>(m_state);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) {
          state->handle(request);
        } else {
          finishUnanswered(request);
        }
      },
      handler.release(), [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
}

IpcTransport::~IpcTransport() { m_state->detach(); }

}  // namespace wshell::gtk
