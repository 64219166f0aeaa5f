// What both bridge benchmarks run on: a real engine whose pages call through
// the whole bridge (invoke key, origin, access table, call handler, workers)
// to one command family, with the given commands allowed to the window
// `main` of the page's own origin.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <memory>
#include <string>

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

  const std::string m_key = wshell::generateInvokeKey();
  wshell::Bridge m_bridge;
  wshell::WorkerPool m_workers{4};
  wshell::CallHandler m_handler{m_bridge, m_workers, [this](wshell::PageId page) { return m_host.shown(page); }};
  ::test_support::PagesAndCalls m_host{m_handler};
  std::unique_ptr<wshell::gtk::Engine> m_engine;
  GtkWidget* m_window = nullptr;
};

}  // namespace bench
