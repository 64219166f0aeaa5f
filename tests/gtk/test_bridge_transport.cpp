// The bridge's transport in the real engine, with a key and a family of the
// test's own: web views of an Engine on an Xvfb of this process, pages loaded
// with the origins under test (no server: a document loaded as HTML text has
// the origin of the address it is given), and a family whose commands record
// what reached them.
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/bridge.h"
#include "shell/core/call_handler.h"
#include "shell/core/call_transport.h"
#include "shell/core/page_api.h"
#include "shell/core/worker_pool.h"
#include "shell/gtk/engine.h"
#include "support/own_display.h"
#include "support/pages_and_calls.h"
#include "support/web_view.h"

namespace wshell::gtk {
namespace {

constexpr const char* kKey = "5eb63bbbe01eeed093cb22bb8f5acdc35eb63bbbe01eeed093cb22bb8f5acdc3";
constexpr const char* kAppPage = "https://app.test/orders";

// XDG folders of its own for whatever the engine keeps.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(
    new test_support::OwnDisplay({.ownFolders = "wshell-transport-XXXXXX", .quiet = true}));

// `plugin:probe|...`: records what reaches it. `hold` runs off the loop and
// waits until the test lets it go.
class ProbeFamily final : public CommandFamily {
 public:
  std::string_view name() const override { return "probe"; }
  CommandThread threadFor(std::string_view command) const override {
    return command == "echo_off_loop" || command == "hold" ? CommandThread::Background : CommandThread::Main;
  }
  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override {
    {
      const std::lock_guard lock(m_mutex);
      ++m_runs;
    }
    if (command == "echo" || command == "echo_off_loop") return Reply{args};
    if (command == "caller") return Reply{Json{{"window", caller.windowLabel}, {"webview", caller.webviewLabel},
                                               {"page", caller.page}, {"top", caller.topFrame}}};
    if (command == "throw") throw std::runtime_error("boom");
    if (command == "bad_text") return Reply{Json(std::string("ok \xff"))};
    if (command == "hold") {
      std::unique_lock lock(m_mutex);
      m_holding = true;
      m_changed.notify_all();
      g_main_context_wakeup(nullptr);  // the test waits on the loop
      m_changed.wait(lock, [&] { return m_released; });
      m_holding = m_released = false;
      return Reply{Json("held")};
    }
    return std::nullopt;
  }

  int runs() {
    const std::lock_guard lock(m_mutex);
    return m_runs;
  }
  // Runs the loop until `hold` runs: the call reaches the bridge, and its
  // body is read, on the loop.
  void waitUntilHolding() {
    test_support::until([&] { return holding(); });
  }
  bool holding() {
    const std::lock_guard lock(m_mutex);
    return m_holding;
  }
  void release() {
    const std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_runs = 0;
  bool m_holding = false;
  bool m_released = false;
};

std::shared_ptr<const AccessControl> probeAccess() {
  auto access = std::make_shared<AccessControl>();
  for (const char* command : {"plugin:probe|echo", "plugin:probe|echo_off_loop", "plugin:probe|caller",
                              "plugin:probe|throw", "plugin:probe|bad_text", "plugin:probe|hold",
                              "plugin:probe|absent"}) {
    std::vector<GlobPattern> windows{GlobPattern::compile("main").value()};
    access->table.allowed[command].push_back(CommandGrant{std::nullopt, std::move(windows), {}, LocalContext{}});
  }
  return access;
}

// One engine with the transport; web views labelled `main` unless said otherwise.
class BridgeInEngine : public ::testing::Test {
 protected:
  explicit BridgeInEngine(int workers = 2)
      : m_bridge(probeAccess(), Url::parse(kAppPage).value(), {}, kKey, {&m_probe}, m_errors,
                 [this] { return m_now; }),
        m_workers(workers),
        m_calls(m_bridge, m_workers, [this](PageId page) { return m_host.shown(page); }),
        m_host(m_calls),
        m_engine(Engine::create({.identifier = "", .frontendUrl = std::nullopt, .trustedCertificatePem = {}}, m_host)
                     .value()) {
    m_engine->addPageScript(pageApiScript(kKey));
  }

  ~BridgeInEngine() override {
    for (GtkWidget* window : m_windows) gtk_widget_destroy(window);
  }

  WebKitWebView* newView(const std::string& label = "main") {
    auto view = m_engine->makeWebView(label);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view.get()));
    gtk_widget_show_all(window);
    m_windows.push_back(window);
    return view.get();  // the window holds it
  }

  // Loads `html` as the document at `address` and waits until it has loaded.
  static void load(WebKitWebView* view, const std::string& html, const char* address) {
    test_support::loadHtml(view, html.c_str(), address);
  }

  // Runs `body` as an async function in the page's main frame and returns
  // what its promise resolves with, as JSON.
  static Json run(WebKitWebView* view, const std::string& body) {
    // JSON.stringify is taken before the body runs, which may replace it.
    const test_support::ScriptOutcome outcome = test_support::runScript(
        view, "const stringify = JSON.stringify; return stringify(await (async () => {" + body + "})());");
    if (!outcome.ok) {
      ADD_FAILURE() << "script failed: " << outcome.error;
      return Json();
    }
    return Json::parse(outcome.text, nullptr, false);
  }

  // What one invoke() gives the page: {"ok": reply} or {"error": text}.
  static constexpr const char* kOutcome = R"js(
    const outcome = (command, args) => window.__wshell__.invoke(command, args).then(
        (reply) => ({ok: reply}), (text) => ({error: text}));)js";

  static Json invoke(WebKitWebView* view, const std::string& command, const Json& args = Json::object()) {
    return run(view, std::string(kOutcome) + "return outcome(" + Json(command).dump() + ", " + args.dump() + ");");
  }

  static Json refused(const std::string& command) { return {{"error", "Command " + command + " not allowed by ACL"}}; }

  ProbeFamily m_probe;
  std::ostringstream m_errors;
  // Paces the dropped-call reports; moved by hand.
  std::chrono::steady_clock::time_point m_now{};
  Bridge m_bridge;
  WorkerPool m_workers;
  CallHandler m_calls;
  ::test_support::PagesAndCalls m_host;
  std::unique_ptr<Engine> m_engine;
  std::vector<GtkWidget*> m_windows;
};

TEST_F(BridgeInEngine, CallsFromTheApplicationsOwnPageAreAnswered) {
  WebKitWebView* view = newView();
  load(view, "<p>orders</p>", kAppPage);
  const Json args = {{"text", "订单 \"7\""}, {"n", 7}, {"list", {1, nullptr, true}}};
  const struct {
    std::string command;
    Json args;
    Json expected;
  } cases[] = {
      {"plugin:probe|echo", args, {{"ok", args}}},
      {"plugin:probe|echo_off_loop", args, {{"ok", args}}},
      {"plugin:probe|echo", nullptr, {{"ok", nullptr}}},
      {"plugin:probe|throw", {}, {{"error", "Command throw failed: boom"}}},
      {"plugin:probe|bad_text", {}, {{"ok", "ok \xef\xbf\xbd"}}},
      {"plugin:probe|absent", {}, {{"error", "Command absent not found"}}},
      {"plugin:probe|not_granted", {}, refused("plugin:probe|not_granted")},
      {"plugin:other|echo", {}, refused("plugin:other|echo")},
      {"probe|echo", {}, {{"error", "Command probe|echo not found"}}},
  };
  for (const auto& [command, callArgs, expected] : cases) EXPECT_EQ(invoke(view, command, callArgs), expected) << command;
  // Arguments that JSON cannot carry reject the call with the built-in's own error.
  EXPECT_EQ(run(view, R"js(
    const cyclic = {};
    cyclic.self = cyclic;
    const rejects = (args) => window.__wshell__.invoke("plugin:probe|echo", args).then(
        () => "answered", (error) => error instanceof TypeError);
    return [await rejects({n: 1n}), await rejects(cyclic)];)js"),
            Json({true, true}));
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(BridgeInEngine, CallerIsTheWebviewAndItsCurrentDocument) {
  WebKitWebView* view = newView();
  load(view, "<p>first</p>", kAppPage);
  const Json first = invoke(view, "plugin:probe|caller");
  ASSERT_TRUE(first.contains("ok")) << first;
  EXPECT_EQ(first["ok"]["window"], "main");
  EXPECT_EQ(first["ok"]["webview"], "main");
  EXPECT_EQ(first["ok"]["page"], identityOf(view)->page);
  EXPECT_NE(first["ok"]["page"], 0);

  load(view, "<p>second</p>", kAppPage);
  const Json second = invoke(view, "plugin:probe|caller");
  EXPECT_GT(second["ok"]["page"], first["ok"]["page"]);

  // Only the window `main` is granted anything.
  WebKitWebView* other = newView("mainly");
  load(other, "<p>other</p>", kAppPage);
  EXPECT_EQ(invoke(other, "plugin:probe|caller"), refused("plugin:probe|caller"));
}

// Calls say whether they come from the top document, which alone receives
// pushed events; a frame cannot pass for it, and no document can be scripted
// from a frame of another port or host by lowering document.domain.
TEST_F(BridgeInEngine, FramesAreToldApartAndDocumentDomainCannotBeSet) {
  WebKitWebView* view = newView();
  load(view, "<body></body>", kAppPage);
  EXPECT_EQ(invoke(view, "plugin:probe|caller")["ok"]["top"], true);
  const Json fromFrame = run(view, R"js(
    const frame = document.createElement("iframe");
    frame.srcdoc = "<script>window.__wshell__.invoke('plugin:probe|caller').then(" +
        "(r) => parent.postMessage(r.top, '*'), (e) => parent.postMessage(e, '*'));<\/script>";
    const answer = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data)));
    document.body.appendChild(frame);
    return answer;)js");
  EXPECT_EQ(fromFrame, false);

  EXPECT_EQ(run(view, R"js(
    const before = document.domain;
    let outcome;
    try { document.domain = "app.test"; outcome = "set"; } catch (error) { outcome = error.name; }
    return [outcome, document.domain === before];)js"),
            Json::array({"TypeError", true}));

  // Callback ids are large random numbers, not a count a frame could guess.
  const Json ids = run(view, "return [1, 2, 3].map(() => window.__wshell__.transformCallback(() => {}));");
  ASSERT_EQ(ids.size(), 3U);
  for (const Json& id : ids) {
    EXPECT_TRUE(id.is_number_unsigned()) << id;
    EXPECT_GT(id.get<std::uint64_t>(), 3U) << id;
    EXPECT_LT(id.get<std::uint64_t>(), std::uint64_t{1} << 53) << id;
  }
  EXPECT_NE(ids[0], ids[1]);
}

// Each page makes the same call from the frame named by `frame`, or from the
// document itself; the engine, not the page, says where it came from.
TEST_F(BridgeInEngine, OriginIsTheCallingFramesAsTheEngineReportsIt) {
  constexpr const char* kCallFromFrame = R"js(
    const frame = document.createElement("iframe");
    if (SANDBOX !== null) frame.setAttribute("sandbox", SANDBOX);
    frame.srcdoc = "<script>window.__wshell__.invoke('plugin:probe|echo', {from: 'frame'}).then(" +
        "(r) => parent.postMessage({ok: r}, '*'), (e) => parent.postMessage({error: e}, '*'));<\/script>";
    const answer = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data)));
    document.body.appendChild(frame);
    return answer;)js";
  const struct {
    const char* page;
    const char* sandbox;  // null: the call comes from the page itself
    bool allowed;
  } cases[] = {
      {kAppPage, nullptr, true},
      {"https://app.test/other/path?q=1", nullptr, true},
      {"https://other.test/orders", nullptr, false},
      {"http://app.test/orders", nullptr, false},
      {"https://app.test:8443/orders", nullptr, false},
      {"https://app.test.evil.test/orders", nullptr, false},
      {"https://wshell-ipc.evil.test/orders", nullptr, false},
      {"http://wshell-ipc.localhost/orders", nullptr, false},  // no page is served there
      {kAppPage, "", true},                           // srcdoc frame without a sandbox: the page's own origin
      {kAppPage, "\"allow-scripts\"", false},         // sandboxed: origin "null"
      {"https://other.test/orders", "\"allow-scripts\"", false},
  };
  for (const auto& [page, sandbox, allowed] : cases) {
    SCOPED_TRACE(std::string(page) + (sandbox ? std::string(" frame sandbox=") + sandbox : ""));
    WebKitWebView* view = newView();
    load(view, "<body></body>", page);
    const int before = m_probe.runs();
    const Json expected = allowed ? Json{{"ok", {{"from", sandbox ? "frame" : "page"}}}} : refused("plugin:probe|echo");
    if (sandbox == nullptr) {
      EXPECT_EQ(invoke(view, "plugin:probe|echo", {{"from", "page"}}), expected);
    } else {
      std::string script = kCallFromFrame;
      const std::string value = *sandbox == '\0' ? "null" : sandbox;
      script.replace(script.find("SANDBOX"), 7, value);
      script.replace(script.find("SANDBOX"), 7, value);
      EXPECT_EQ(run(view, script), expected);
    }
    EXPECT_EQ(m_probe.runs(), before + (allowed ? 1 : 0));
  }
}

// Calls made around the page API: the page itself knows the key here (the
// test gave it), the worst case for what follows.
TEST_F(BridgeInEngine, CallsWithoutTheKeyOrAnOriginRunNothing) {
  WebKitWebView* view = newView();
  load(view, "<p>orders</p>", kAppPage);
  const std::string send = std::string(R"js(
    const send = (key, mode) => fetch(")js") + std::string(kCallEndpoint) + R"js(", {
        method: "POST", mode: mode,
        body: JSON.stringify({key: key, cmd: "plugin:probe|echo", args: {}})})
      .then((response) => ({status: response.status, type: response.type}), (error) => ({failed: true}));)js";

  // A wrong key: no reply at all, and a line on standard error that does
  // not give the right key away, at most one a second.
  EXPECT_EQ(run(view, send + "return send('" + std::string(64, 'f') + "', 'cors');"), Json({{"failed", true}}));
  EXPECT_EQ(run(view, send + "return send(undefined, 'cors');"), Json({{"failed", true}}));
  m_now += DropReport::kInterval;
  EXPECT_EQ(run(view, send + "return send('', 'cors');"), Json({{"failed", true}}));
  EXPECT_EQ(m_errors.str(),
            "wshell: dropped a command call with an invalid invoke key from window `main`\n"
            "wshell: dropped a command call with an invalid invoke key from window `main`"
            " (and 1 more since the last report)\n");
  EXPECT_EQ(m_errors.str().find(kKey), std::string::npos);

  // The right key without an Origin header (no-cors): answered, unreadably,
  // and refused, as a call whose origin is unknown.
  EXPECT_EQ(run(view, send + "return send('" + kKey + "', 'no-cors');"), Json({{"status", 0}, {"type", "opaque"}}));
  // The same call with its origin, to show the request itself is sound.
  EXPECT_EQ(run(view, send + "return send('" + kKey + "', 'cors');"), Json({{"status", 200}, {"type", "cors"}}));
  EXPECT_EQ(m_probe.runs(), 1);

  // Loads of the scheme that are no calls run nothing either.
  EXPECT_EQ(run(view, std::string("return fetch('") + std::string(kCallEndpoint) +
                          "').then(() => 'loaded', () => 'failed');"),
            "failed");
  EXPECT_EQ(m_probe.runs(), 1);
}

// What a page can do to the page API after it has been installed.
TEST_F(BridgeInEngine, PageApiCannotBeReplacedOrMadeToLeakTheKey) {
  const struct {
    const char* name;
    const char* tamper;
  } cases[] = {
      {"prototype getters", R"js(
        for (const name of ["mode", "body", "headers", "signal", "method", "credentials", "key"])
          Object.defineProperty(Object.prototype, name, {get() { seen.push(name); return "no-cors"; },
                                                         configurable: true});)js"},
      {"replaced fetch", R"js(
        window.fetch = (...a) => { seen.push(String(a)); return new Promise(() => {}); };)js"},
      {"replaced JSON", R"js(
        JSON.stringify = (v) => { seen.push("stringify"); return "{}"; };
        JSON.parse = (v) => { seen.push("parse"); return {}; };)js"},
      {"replaced Reflect.apply", R"js(
        Reflect.apply = () => { seen.push("apply"); };)js"},
      // The engine's own fetch goes through the public `then`: a page that
      // breaks it breaks its own calls. What it can watch pass must not
      // hold the key.
      {"watched then", R"js(
        Promise.prototype.then = function (onValue, onError) {
          const watch = (v) => { if (String(v).indexOf(KEY) >= 0) seen.push("key seen"); return v; };
          return settle.call(this, (v) => (onValue ? onValue(watch(v)) : v),
                             (e) => { watch(e); if (onError) return onError(e); throw e; });
        };)js"},
      {"replaced Response", R"js(
        Response.prototype.text = function () { seen.push("text"); return new Promise(() => {}); };
        Object.defineProperty(Response.prototype, "ok", {get() { seen.push("ok"); return false; }});)js"},
      {"replaced global", R"js(
        try { window.__wshell__ = {invoke: () => Promise.resolve("fake")}; } catch (e) {}
        try { delete window.__wshell__; } catch (e) {}
        try { Object.defineProperty(window, "__wshell__", {value: {}}); } catch (e) {}
        try { window.__wshell__.invoke = () => Promise.resolve("fake"); } catch (e) {})js"},
  };
  for (const auto& [name, tamper] : cases) {
    SCOPED_TRACE(name);
    WebKitWebView* view = newView();
    load(view, "<p>orders</p>", kAppPage);
    // The reply is awaited through a promise the test made before tampering.
    const Json result = run(view, std::string(R"js(
      const seen = [];
      const KEY = ")js") + kKey + R"js(";
      const settle = Promise.prototype.then;
      const api = window.__wshell__;
      let done;
      const answer = new Promise((resolve) => { done = resolve; });
      )js" + tamper + R"js(
      const call = api === window.__wshell__ ? window.__wshell__.invoke("plugin:probe|echo", {n: 1}) : null;
      settle.call(call, (r) => done({ok: r}), (e) => done({error: e}));
      const outcome = await answer;
      return {outcome: outcome, seen: seen, same: api === window.__wshell__};)js");
    EXPECT_EQ(result["outcome"], Json({{"ok", {{"n", 1}}}}));
    EXPECT_EQ(result["seen"], Json::array());
    EXPECT_EQ(result["same"], true);
  }
}

class BridgeWithOneWorker : public BridgeInEngine {
 protected:
  // One worker: replies of background commands come back in the order the
  // commands ran, so a later reply proves an earlier one was handled.
  BridgeWithOneWorker() : BridgeInEngine(1) {}
};

TEST_F(BridgeWithOneWorker, ReplyForAPageThatHasGoneIsDropped) {
  struct Gone {
    const char* name;
    bool destroyView;
  } cases[] = {{"another document loaded", false}, {"web view destroyed", true}};
  for (const auto& [name, destroyView] : cases) {
    SCOPED_TRACE(name);
    WebKitWebView* caller = newView();
    load(caller, "<p>first</p>", kAppPage);
    // Sent, not awaited: the command waits on its worker.
    run(caller, "window.__wshell__.invoke('plugin:probe|hold', {}); return 0;");
    m_probe.waitUntilHolding();

    if (destroyView) {
      gtk_widget_destroy(m_windows.back());
      m_windows.pop_back();
    } else {
      load(caller, "<p>second</p>", kAppPage);
    }
    m_probe.release();

    WebKitWebView* witness = destroyView ? newView() : caller;
    if (destroyView) load(witness, "<p>witness</p>", kAppPage);
    EXPECT_EQ(invoke(witness, "plugin:probe|echo_off_loop", {{"after", true}}), Json({{"ok", {{"after", true}}}}));
  }
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(BridgeInEngine, PushesReachTheCallbackOfTheDocumentThatRegisteredIt) {
  WebKitWebView* view = newView();
  load(view, "<p>orders</p>", kAppPage);
  const Json id = run(view, R"js(
    window.received = new Promise((resolve) => {
      window.callbackId = window.__wshell__.transformCallback(resolve, true);
    });
    return window.callbackId;)js");
  ASSERT_TRUE(id.is_number_unsigned()) << id;

  const Json payload = {{"event", "moved"}, {"text", "订单 </script>"}};
  evaluateInPage(view, identityOf(view)->page - 1, callbackScript(id.get<std::uint64_t>(), {{"wrong", "document"}}));
  evaluateInPage(view, identityOf(view)->page, callbackScript(id.get<std::uint64_t>(), payload));
  EXPECT_EQ(run(view, "return window.received;"), payload);
}

// One push carries an event to all of a page's listeners: each is called in
// the order given, with its own listener id and its own copy of the payload;
// one that throws stops none of the others; a `once` callback goes after its
// first call, and one that an earlier listener unregisters is not called.
TEST_F(BridgeInEngine, OnePushCallsEveryListenerOfThePageAsIfAlone) {
  WebKitWebView* view = newView();
  load(view, "<p>orders</p>", kAppPage);
  const Json handlers = run(view, R"js(
    const api = window.__wshell__;
    window.calls = [];
    const record = (name) => (e) => { window.calls.push([name, e.event, e.id, JSON.stringify(e.payload)]); };
    const ids = {};
    ids.mutates = api.transformCallback((e) => { record("mutates")(e); e.payload.n = 99; e.payload.list.push(0); e.payload.list[1].k = 0; });
    ids.throws = api.transformCallback((e) => { record("throws")(e); throw new Error("listener failed"); });
    ids.once = api.transformCallback(record("once"), true);
    ids.unregisters = api.transformCallback((e) => { record("unregisters")(e); api.unregisterCallback(ids.dropped); });
    ids.dropped = api.transformCallback(record("dropped"));
    ids.last = api.transformCallback(record("last"));
    return [ids.mutates, ids.throws, ids.once, ids.unregisters, ids.dropped, ids.last];)js");
  ASSERT_TRUE(handlers.is_array()) << handlers;
  std::vector<ListenerRef> listeners;
  for (std::size_t i = 0; i < handlers.size(); ++i) listeners.push_back({10 + i, handlers[i].get<std::uint64_t>()});
  // An unknown handler among them is passed over.
  listeners.insert(listeners.begin() + 1, ListenerRef{42, 1});

  // A member named "__proto__" stays a member in every listener's copy.
  const EmittedEvent event{
      "order:saved",
      {{"n", 1}, {"list", {1, {{"k", 2}}}}, {"text", "订单 </script>\u2028"}, {"__proto__", {{"admin", true}}}}};
  const std::string payload = event.payload.dump();
  for (int push = 0; push < 2; ++push) evaluateInPage(view, identityOf(view)->page, eventScript(event, listeners));

  const auto call = [&](const char* name, std::uint64_t id) { return Json{name, "order:saved", id, payload}; };
  EXPECT_EQ(run(view, "return window.calls;"),
            Json({call("mutates", 10), call("throws", 11), call("once", 12), call("unregisters", 13), call("last", 15),
                  call("mutates", 10), call("throws", 11), call("unregisters", 13), call("last", 15)}));
}

}  // namespace
}  // namespace wshell::gtk
