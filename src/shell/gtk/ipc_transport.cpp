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
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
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

// The document that made a call, as the call found it: tells later, on the
// loop, whether its web view still exists and still shows that document. A
// call whose page has gone (the view destroyed, or another document loaded
// in it) is not answered.
class CallingPage {
 public:
  CallingPage(WebKitWebView* view, std::uint64_t pageId) : m_pageId(pageId) { g_weak_ref_init(&m_view, view); }
  ~CallingPage() { g_weak_ref_clear(&m_view); }
  CallingPage(const CallingPage&) = delete;
  CallingPage& operator=(const CallingPage&) = delete;

  // The web view while it still shows the document; empty once it does not.
  GObjectPtr<WebKitWebView> stillThere() {
    auto view = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&m_view)));
    const WebviewIdentity* identity = view ? identityOf(view.get()) : nullptr;
    if (identity == nullptr || identity->pageId != m_pageId) return {};
    return view;
  }
  std::uint64_t pageId() const { return m_pageId; }

 private:
  GWeakRef m_view;
  std::uint64_t m_pageId;
};

// How much of a body one asynchronous read asks for: small enough that a
// large body is read over several turns of the loop.
constexpr gsize kReadChunk = 1024 * 1024;

// Where a body is read to: first a buffer for a small call, then, when that
// fills up, one for the largest call plus a byte (to tell a body over the
// cap). The buffer is left uninitialised, so the pages of the large one that
// a body never reaches are never touched, and it never grows by copying.
class BodyBuffer {
 public:
  std::span<char> free() {
    if (m_filled == m_capacity) grow();
    return {m_data.get() + m_filled, m_capacity - m_filled};
  }
  void filled(std::size_t count) { m_filled += count; }
  std::size_t size() const { return m_filled; }
  std::string_view text() const { return {m_data.get(), m_filled}; }
  void release() {
    m_data.reset();
    m_capacity = m_filled = 0;
  }

 private:
  void grow() {
    const std::size_t capacity = m_capacity == 0 ? kParseOnLoopBytes : kMaxCallBytes + 1;
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_filled > 0) std::memcpy(larger.get(), m_data.get(), m_filled);
    m_data = std::move(larger);
    m_capacity = capacity;
  }

  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
  std::size_t m_filled = 0;
};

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
    read->page = std::make_unique<CallingPage>(view, identity->pageId);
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
    std::unique_ptr<CallingPage> page;
    IncomingCall call;
    BodyBuffer body;
  };

  static void readMore(std::unique_ptr<BodyRead> read) {
    const std::span<char> into = read->body.free();
    GInputStream* stream = read->stream.get();
    g_input_stream_read_async(stream, into.data(), std::min<std::size_t>(into.size(), kReadChunk),
                              G_PRIORITY_DEFAULT, nullptr, &State::onRead, read.release());
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* rawError = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &rawError);
    GErrorHandle error(rawError);
    auto state = read->state.lock();
    if (!state || count < 0) {
      // The transport is gone, or the body cannot be read: nothing is answered.
      finishUnanswered(read->request.get());
      return;
    }
    read->body.filled(static_cast<std::size_t>(count));
    // Nothing past the cap is read: the call is refused on what came before it.
    if (count == 0 || read->body.size() > kMaxCallBytes) {
      read->stream.reset();
      state->bodyRead(std::move(read));
      return;
    }
    readMore(std::move(read));
  }

  // The whole body (or the part up to the cap) is in: parse it, here when it
  // is small, on a worker when it is not.
  void bodyRead(std::unique_ptr<BodyRead> read) {
    // The bridge, which outlives the workers, holds the key.
    const std::string_view invokeKey = m_bridge.invokeKey();
    if (read->body.size() <= kParseOnLoopBytes) {
      parse(*read, invokeKey);
      decide(std::move(read));
      return;
    }
    m_workers.run([read = std::shared_ptr<BodyRead>(std::move(read)), invokeKey]() mutable {
      parse(*read, invokeKey);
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

  static void parse(BodyRead& read, std::string_view invokeKey) {
    const bool cut = read.body.size() > kMaxCallBytes;
    const std::string_view text = read.body.text().substr(0, kMaxCallBytes);
    CallMessage message =
        parseCallMessage(text, cut ? std::optional<std::size_t>(kMaxCallBytes) : std::nullopt, invokeKey);
    read.body.release();  // the text is not needed once parsed
    takeMessage(std::move(message), read.call);
  }

  void decide(std::unique_ptr<BodyRead> read) {
    // A page that went while its call was read gets nothing.
    if (!read->page->stillThere()) {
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
            chosen.caller.pageId = read->page->pageId();
            dispatch(request, std::move(read->page), std::move(call), std::move(chosen));
          }
        },
        decision);
  }

  struct PendingCall {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::unique_ptr<CallingPage> page;
    std::optional<std::string> origin;
  };

  void dispatch(WebKitURISchemeRequest* request, std::unique_ptr<CallingPage> page, IncomingCall call,
                decision::Dispatch chosen) {
    switch (chosen.thread) {
      case CommandThread::Main:
        respond(request, call.origin, runCommand(chosen, std::move(call.args)));
        return;
      case CommandThread::Background: {
        const std::uint64_t id = ++m_lastCallId;
        m_pending.emplace(id, PendingCall{GObjectPtr<WebKitURISchemeRequest>::share(request), std::move(page),
                                          std::move(call.origin)});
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
  // still there; a page that has gone took its request with it.
  void complete(std::uint64_t id, const Reply& reply) {
    auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    PendingCall pending = std::move(found->second);
    m_pending.erase(found);
    if (!pending.page->stillThere()) return;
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
