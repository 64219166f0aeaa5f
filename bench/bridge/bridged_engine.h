// What both bridge benchmarks run on: a real engine whose pages call through
// the whole bridge (invoke key, origin, access table, call handler, workers)
// to one command family, with the given commands allowed to the window
// `main` of the page's own origin; and, beside it for comparison, the raw
// transport the bridge runs on.
#pragma once

#include <libsoup/soup.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/bridge.h"
#include "shell/core/call_handler.h"
#include "shell/core/page_api.h"
#include "shell/core/worker_pool.h"
#include "shell/gtk/engine.h"
#include "support/pages_and_calls.h"
#include "support/web_view.h"

namespace bench {

class BridgedEngine {
 public:
  // nullptr when the engine cannot be made.
  static std::unique_ptr<BridgedEngine> create(wshell::CommandFamily& family, const char* page,
                                               std::initializer_list<const char*> allowed) {
    std::unique_ptr<BridgedEngine> made(new BridgedEngine(family, page, allowed));
    auto engine = wshell::gtk::Engine::create(
        {.identifier = "", .frontendUrl = std::nullopt, .trustedCertificatePem = {}}, made->m_host);
    if (!engine) return nullptr;
    made->m_engine = std::move(*engine);
    made->m_engine->addPageScript(wshell::pageApiScript(made->m_key));
    return made;
  }

  wshell::gtk::Engine& engine() { return *m_engine; }

  // The transport without the bridge: the URI scheme "bench-raw", registered
  // on the same context in the same way, whose handler reads a call's body
  // whole and answers "null" to the calling origin, or to a call to
  // bench-raw://localhost/reply/<n> a JSON string of n bytes: the least any
  // caller of this transport does. `arrived` is called as each call comes in.
  void addRawTransport(std::function<void()> arrived = {}) {
    m_rawArrived = std::move(arrived);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_engine->context());
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench-raw");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench-raw");
    webkit_web_context_register_uri_scheme(m_engine->context(), "bench-raw", &BridgedEngine::onRawCall, this, nullptr);
  }

  // A web view labelled `main` in an offscreen window, showing a small
  // document at `page`.
  wshell::gtk::GObjectPtr<WebKitWebView> showPage(const char* page) {
    auto view = m_engine->makeWebView("main");
    m_window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view.get()));
    gtk_widget_show_all(m_window);
    wshell::test_support::loadHtml(view.get(), "<p>bench</p>", page);
    return view;
  }

  ~BridgedEngine() {
    if (m_window != nullptr) gtk_widget_destroy(m_window);
  }
  BridgedEngine(const BridgedEngine&) = delete;
  BridgedEngine& operator=(const BridgedEngine&) = delete;

 private:
  BridgedEngine(wshell::CommandFamily& family, const char* page, std::initializer_list<const char*> allowed)
      : m_bridge(allowing(allowed), wshell::Url::parse(page).value(), {}, m_key, {&family}) {}

  static std::shared_ptr<wshell::AccessControl> allowing(std::initializer_list<const char*> commands) {
    auto access = std::make_shared<wshell::AccessControl>();
    for (const char* command : commands) {
      access->table.allowed[command].push_back(wshell::CommandGrant{
          std::nullopt, {wshell::GlobPattern::compile("main").value()}, {}, wshell::LocalContext{}});
    }
    return access;
  }

  static void onRawCall(WebKitURISchemeRequest* request, gpointer data) {
    using wshell::gtk::GObjectPtr;
    if (const auto& arrived = static_cast<BridgedEngine*>(data)->m_rawArrived) arrived();
    std::string body;
    if (auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {
      char chunk[64 * 1024];
      gssize count;
      while ((count = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0)
        body.append(chunk, static_cast<std::size_t>(count));
    }
    auto reply = std::make_unique<std::string>("null");
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with("/reply/"))
      *reply = '"' + std::string(std::strtoul(path.data() + 7, nullptr, 10), 'x') + '"';
    const gsize size = reply->size();
    const char* text = reply->data();
    wshell::gtk::CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        text, size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, reply.release()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    if (origin != nullptr) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  std::function<void()> m_rawArrived;
  const std::string m_key = wshell::generateInvokeKey();
  wshell::Bridge m_bridge;
  wshell::WorkerPool m_workers{4};
  wshell::CallHandler m_handler{m_bridge, m_workers, [this](wshell::PageId page) { return m_host.shown(page); }};
  ::test_support::PagesAndCalls m_host{m_handler};
  std::unique_ptr<wshell::gtk::Engine> m_engine;
  GtkWidget* m_window = nullptr;
};

}  // namespace bench
