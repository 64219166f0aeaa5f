// Message form (docs/bridge.md): a call is a POST whose body is the JSON text
// {"key": <invoke key>, "cmd": <command name>, "args": <JSON value>,
// "top": <bool>}, sent as text/plain so that the engine needs no preflight.
// The reply is 200 with the JSON reply as body, or 400 with the failure
// text; both carry Access-Control-Allow-Origin set to the caller's own
// origin, so only the calling frame can read them.
//
// Any frame can post here, with or without the key, so what a post costs is
// bounded before anything is checked: the body is read asynchronously and no
// further than kMaxCallBytes, and a large one is parsed on a worker, with
// its nesting bounded (parseCallMessage).
#include "ipc_transport.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/call_message.h"
#include "engine.h"
#include "gobject_ptr.h"

namespace wshell::gtk {

// Defined in the source generated from bridge_api.js.
extern const std::string_view kBridgeApiScript;

namespace {

constexpr std::string_view kKeyPlaceholder = "@WSHELL_INVOKE_KEY@";
constexpr std::string_view kEndpointPlaceholder = "@WSHELL_ENDPOINT@";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A weak reference to a GObject: tells, on the loop, whether it still exists.
class WeakObject {
 public:
  explicit WeakObject(gpointer object) { g_weak_ref_init(&m_ref, object); }
  ~WeakObject() { g_weak_ref_clear(&m_ref); }
  WeakObject(const WeakObject&) = delete;
  WeakObject& operator=(const WeakObject&) = delete;

  // A strong reference while it exists, empty once it is gone.
  GObjectPtr<GObject> get() { return GObjectPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&m_ref))); }

 private:
  GWeakRef m_ref;
};

// How much of a body one asynchronous read asks for.
constexpr gsize kReadChunk = 256 * 1024;

// The call as the page sent it. A body that is not the message form carries
// no key, so the bridge drops it like any call with a wrong key.
void takeMessage(CallMessage message, IncomingCall& call) {
  if (message.key) call.invokeKey = std::move(*message.key);
  if (message.command) call.command = std::move(*message.command);
  call.args = std::move(message.args);
  call.topFrame = message.topFrame;
  call.fault = std::move(message.fault);
}

void finishUnanswered(WebKitURISchemeRequest* request) {
  // The page sees a failed load and nothing else.
  GErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a command call"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, const std::optional<std::string>& origin, const Reply& reply) {
  // Text a command returns is not always valid UTF-8; it is replaced, never thrown on.
  std::string body = reply ? reply.value().dump(-1, ' ', false, Json::error_handler_t::replace)
                           : reply.error().message;
  const gsize size = body.size();
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(body.data(), size));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), reply ? 200 : 400, reply ? "OK" : "Bad Request");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Only the calling frame may read the reply; a call without an origin gets
  // a reply that no page can read.
  if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin->c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              reply ? "application/json" : "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Runs a dispatched command on the calling thread. A command that throws is
// a fault of the command, answered as a failure rather than let through the
// loop's C frames.
Reply runCommand(const decision::Dispatch& dispatch, Json&& args) {
  try {
    std::optional<Reply> reply = dispatch.family->invoke(dispatch.command, std::move(args), dispatch.caller);
    return reply ? std::move(*reply) : notFoundReply(dispatch.command);
  } catch (const std::exception& error) {
    return fail("Command " + dispatch.command + " failed: " + error.what());
  }
}

}  // namespace

// Lives on the loop's thread. Workers never touch it: a finished background
// command posts its reply back through dispatchToLoop, which looks the call
// up here if the transport still exists.
class IpcTransport::State : public std::enable_shared_from_this<IpcTransport::State> {
 public:
  State(const Bridge& bridge, WorkerPool& workers) : m_bridge(bridge), m_workers(workers) {}

  void handle(WebKitURISchemeRequest* request) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const WebviewIdentity* identity = view == nullptr ? nullptr : identityOf(view);
    // Loads of the scheme that are not calls (an image, a navigation), and
    // web views the shell did not make, get nothing.
    if (method == nullptr || g_strcmp0(method, "POST") != 0 || identity == nullptr) {
      finishUnanswered(request);
      return;
    }

    auto read = std::make_unique<BodyRead>();
    read->state = weak_from_this();
    read->request = GObjectPtr<WebKitURISchemeRequest>::share(request);
    read->view = std::make_unique<WeakObject>(view);
    read->pageId = identity->pageId;
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    if (origin != nullptr) read->call.origin = origin;
    read->call.windowLabel = identity->label;
    read->call.webviewLabel = identity->label;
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
    std::unique_ptr<WeakObject> view;
    std::uint64_t pageId = 0;
    IncomingCall call;
    std::string body;
    bool cut = false;
  };

  static void readMore(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->stream.get();
    g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, &State::onChunk,
                                    read.release());
  }

  static void onChunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* rawError = nullptr;
    CHandle<GBytes, g_bytes_unref> chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &rawError));
    GErrorHandle error(rawError);
    auto state = read->state.lock();
    if (!state || !chunk) {
      // The transport is gone, or the body cannot be read: nothing is answered.
      finishUnanswered(read->request.get());
      return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
    if (size == 0) {
      state->bodyRead(std::move(read));
      return;
    }
    // Nothing past the cap is kept: the call is refused on what came before it.
    const std::size_t room = kMaxCallBytes - read->body.size();
    read->body.append(bytes, std::min<std::size_t>(size, room));
    if (size > room) {
      read->cut = true;
      read->stream.reset();
      state->bodyRead(std::move(read));
      return;
    }
    readMore(std::move(read));
  }

  // The whole body (or the part up to the cap) is in: parse it, here when it
  // is small, on a worker when it is not.
  void bodyRead(std::unique_ptr<BodyRead> read) {
    if (read->body.size() <= kParseOnLoopBytes) {
      parse(*read);
      decide(std::move(read));
      return;
    }
    m_workers.run([read = std::shared_ptr<BodyRead>(std::move(read))]() mutable {
      parse(*read);
      dispatchToLoop([read] {
        auto state = read->state.lock();
        if (!state) {
          finishUnanswered(read->request.get());
          return;
        }
        state->decide(std::make_unique<BodyRead>(std::move(*read)));
      });
    });
  }

  static void parse(BodyRead& read) {
    const std::optional<std::size_t> cap = read.cut ? std::optional<std::size_t>(kMaxCallBytes) : std::nullopt;
    CallMessage message = parseCallMessage(read.body, cap);
    std::string().swap(read.body);  // the text is not needed once parsed
    takeMessage(std::move(message), read.call);
  }

  void decide(std::unique_ptr<BodyRead> read) {
    // A page that went while its call was read gets nothing.
    auto view = read->view->get();
    const WebviewIdentity* identity = view ? identityOf(WEBKIT_WEB_VIEW(view.get())) : nullptr;
    if (identity == nullptr || identity->pageId != read->pageId) {
      finishUnanswered(read->request.get());
      return;
    }
    WebKitURISchemeRequest* request = read->request.get();
    IncomingCall& call = read->call;

    Decision decision = m_bridge.decide(call);
    std::visit(
        [&](auto& chosen) {
          using Chosen = std::decay_t<decltype(chosen)>;
          if constexpr (std::is_same_v<Chosen, decision::Drop>) {
            finishUnanswered(request);  // the bridge has reported it
          } else if constexpr (std::is_same_v<Chosen, decision::Answer>) {
            respond(request, call.origin, chosen.reply);
          } else {
            chosen.caller.pageId = identity->pageId;
            dispatch(request, WEBKIT_WEB_VIEW(view.get()), std::move(call), std::move(chosen));
          }
        },
        decision);
  }

  struct PendingCall {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::unique_ptr<WeakObject> view;
    std::uint64_t pageId = 0;
    std::optional<std::string> origin;
  };

  void dispatch(WebKitURISchemeRequest* request, WebKitWebView* view, IncomingCall call,
                decision::Dispatch chosen) {
    switch (chosen.thread) {
      case CommandThread::Main:
        respond(request, call.origin, runCommand(chosen, std::move(call.args)));
        return;
      case CommandThread::Background: {
        const std::uint64_t id = ++m_lastCallId;
        const std::uint64_t pageId = chosen.caller.pageId;
        m_pending.emplace(id, PendingCall{GObjectPtr<WebKitURISchemeRequest>::share(request),
                                          std::make_unique<WeakObject>(view), pageId, std::move(call.origin)});
        m_workers.run([state = weak_from_this(), id, chosen = std::move(chosen), args = std::move(call.args)]() mutable {
          Reply reply = runCommand(chosen, std::move(args));
          dispatchToLoop([state, id, reply = std::move(reply)] {
            if (auto alive = state.lock()) alive->complete(id, reply);
          });
        });
        return;
      }
    }
  }

  // A background command has finished: answer its page if that page is
  // still there. A page that has gone (its web view destroyed, or another
  // document loaded in it) is not answered; its request was cancelled with it.
  void complete(std::uint64_t id, const Reply& reply) {
    auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    PendingCall pending = std::move(found->second);
    m_pending.erase(found);
    auto view = pending.view->get();
    if (!view) return;
    const WebviewIdentity* identity = identityOf(WEBKIT_WEB_VIEW(view.get()));
    if (identity == nullptr || identity->pageId != pending.pageId) return;
    respond(pending.request.get(), pending.origin, reply);
  }

  const Bridge& m_bridge;
  WorkerPool& m_workers;
  std::map<std::uint64_t, PendingCall> m_pending;
  std::uint64_t m_lastCallId = 0;
};

std::string IpcTransport::pageApiScript(std::string_view invokeKey) {
  std::string script(kBridgeApiScript);
  // The key is hex and the endpoint plain ASCII: neither needs escaping in
  // the script's string literals.
  replaceAll(script, kKeyPlaceholder, invokeKey);
  replaceAll(script, kEndpointPlaceholder, kEndpoint);
  return script;
}

IpcTransport::IpcTransport(WebKitWebContext* context, const Bridge& bridge, WorkerPool& workers)
    : m_state(std::make_shared<State>(bridge, workers)) {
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

IpcTransport::~IpcTransport() = default;

void pushToPage(WebKitWebView* view, std::uint64_t pageId, std::uint64_t callbackId, const Json& payload) {
  const WebviewIdentity* identity = identityOf(view);
  if (identity == nullptr || identity->pageId != pageId) return;
  // JSON text is a JavaScript expression as it stands.
  const std::string script = "window.__wshell__.runCallback(" + std::to_string(callbackId) + ", " +
                             payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace wshell::gtk
