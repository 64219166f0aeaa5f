// Driving a web view of the real engine from a test or a benchmark, on the
// default main context: turning the loop until something holds, loading a
// document at an address, running a page script to its result. Header-only,
// so that the benchmarks, which build without the tests, share it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace wshell::test_support {

// Runs the main loop until `done` holds; each turn waits for something to happen.
template <class Condition>
void until(Condition done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs the main loop until `done` holds or `ms` milliseconds have passed;
// gives whether it holds. For what may rightly never happen (a pointer that
// has not reached its target yet); never to time what should.
template <class Condition>
bool within(Condition done, guint ms) {
  bool expired = false;
  const guint timer = g_timeout_add(
      ms, +[](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// The engine's JavaScript context of script results, kept to the end of the
// process on purpose: when it goes, it takes its virtual machine down with
// it, and the sanitizer's vptr check, which cannot see the types of a library
// built without RTTI, reports the library's own objects as bad.
inline void keepToTheEnd(JSCContext* context) {
  static auto* const kept = new gtk::GObjectPtr<JSCContext>(gtk::GObjectPtr<JSCContext>::share(context));
  (void)kept;
}

// Loads `html` as the document at `address` and waits until that document
// has loaded; the end of a load the view had under way before does not count.
inline void loadHtml(WebKitWebView* view, const char* html, const char* address) {
  struct Waiting {
    const char* address;
    bool loaded = false;
  } waiting{address};
  const gtk::SignalConnection watch(view, "load-changed",
                                    G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer data) {
                                      auto* state = static_cast<Waiting*>(data);
                                      if (event == WEBKIT_LOAD_FINISHED &&
                                          g_strcmp0(webkit_web_view_get_uri(loading), state->address) == 0)
                                        state->loaded = true;
                                    }),
                                    &waiting);
  webkit_web_view_load_html(view, html, address);
  until([&] { return waiting.loaded; });
}

// What a script gave: its value as text, or the engine's error.
struct ScriptOutcome {
  bool ok = false;
  std::string text;   // the value as JavaScript's String() gives it
  std::string error;  // when not ok
};

// Runs `body` as the body of an async function in the page's main frame and
// waits until its promise settles.
inline ScriptOutcome runScript(WebKitWebView* view, const std::string& body) {
  struct Pending {
    bool done = false;
    ScriptOutcome outcome;
  } pending;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* waiting = static_cast<Pending*>(data);
        GError* raw = nullptr;
        auto value = gtk::GObjectPtr<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
        const gtk::GErrorHandle error(raw);
        if (value) {
          keepToTheEnd(jsc_value_get_context(value.get()));
          const gtk::GCharHandle text(jsc_value_to_string(value.get()));
          waiting->outcome.ok = true;
          waiting->outcome.text = text ? text.get() : "";
        } else {
          waiting->outcome.error = error ? error->message : "no value";
        }
        waiting->done = true;
      },
      &pending);
  until([&] { return pending.done; });
  return pending.outcome;
}

}  // namespace wshell::test_support
