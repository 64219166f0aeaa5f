// What the bridge costs as payloads and listeners grow, in a real engine:
//
// - pushes: one event to 1, 100 and 1,000 listeners of one page, with a
//   payload of 100 B and of 10 KB, as the shell pushes it (one script per
//   page and event) and, for comparison, as one script per listener. A push
//   is timed natively from the moment its scripts are handed to the engine
//   until the engine reports the last one run;
// - large calls: arguments of 1 MB and 4 MB to a command that ignores them,
//   and a reply of 1 MB to a call without arguments, through
//   window.__wshell__.invoke, timed by the page from the call to the settled
//   promise, a few calls in a row per sample (the page's clock counts whole
//   milliseconds); beside them the same bytes each way over the
//   raw transport the bridge runs on, read by the page as the page API reads
//   a reply (text, then JSON.parse).
//
// Each case runs many times, the cases of a kind alternating (each push
// once untimed before it is timed), and the median is reported.
//
// usage: xvfb-run -a bench_bridge_payloads [repetitions, default 30]
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridged_engine.h"
#include "support/web_view.h"

namespace {

using wshell::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kPage = "https://app.test/bench";

// `take` ignores its arguments; `give` answers a string of `bytes` bytes.
class BenchFamily final : public wshell::CommandFamily {
 public:
  std::string_view name() const override { return "bench"; }
  std::optional<wshell::Reply> invoke(std::string_view command, Json&& args, const wshell::Caller&) override {
    if (command == "take") return wshell::Reply{Json(nullptr)};
    if (command == "give") return wshell::Reply{Json(std::string(args.at("bytes").get<std::size_t>(), 'x'))};
    return std::nullopt;
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Evaluates every script of one push and waits until the engine has run the
// last; gives the time that took in milliseconds.
double timePush(WebKitWebView* view, const std::vector<std::string>& scripts) {
  int pending = static_cast<int>(scripts.size());
  const auto started = Clock::now();
  for (const std::string& script : scripts) {
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
            g_object_unref(value);
          if (error != nullptr) {
            std::fprintf(stderr, "a push failed: %s\n", error->message);
            g_error_free(error);
          }
          --*static_cast<int*>(data);
        },
        &pending);
  }
  wshell::test_support::until([&] { return pending == 0; });
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

void benchPushes(WebKitWebView* view, int repetitions) {
  struct Case {
    int listeners;
    std::size_t payloadBytes;
    bool perListener;
    std::vector<double> ms;
  };
  std::vector<Case> cases;
  for (bool perListener : {false, true})
    for (std::size_t bytes : {std::size_t{100}, std::size_t{10 * 1024}})
      for (int listeners : {1, 100, 1000}) cases.push_back({listeners, bytes, perListener, {}});

  // The page's listeners: each counts its calls and reads its payload.
  const auto handlers = wshell::test_support::runScript(view, R"js(
    window.seen = 0;
    const ids = [];
    for (let i = 0; i < 1000; i++)
      ids.push(window.__wshell__.transformCallback((e) => { window.seen += e.payload.text.length > 0 ? 1 : 0; }));
    return JSON.stringify(ids);)js");
  if (!handlers.ok) {
    std::fprintf(stderr, "the page failed: %s\n", handlers.error.c_str());
    return;
  }
  const Json ids = Json::parse(handlers.text);

  const auto scriptsOf = [&](const Case& c) {
    const wshell::EmittedEvent event{"bench:push", Json{{"text", std::string(c.payloadBytes - 11, 'x')}}};
    std::vector<wshell::ListenerRef> listeners;
    for (int i = 0; i < c.listeners; ++i)
      listeners.push_back({static_cast<std::uint64_t>(i + 1), ids[static_cast<std::size_t>(i)].get<std::uint64_t>()});
    std::vector<std::string> scripts;
    if (c.perListener) {
      for (const auto& listener : listeners)
        scripts.push_back(wshell::callbackScript(
            listener.handler, Json{{"event", event.name}, {"id", listener.id}, {"payload", event.payload}}));
    } else {
      scripts.push_back(wshell::eventScript(event, listeners));
    }
    return scripts;
  };
  for (int round = 0; round < repetitions; ++round) {
    for (Case& c : cases) {
      const std::vector<std::string> scripts = scriptsOf(c);
      // Once untimed first, so that no case pays for the garbage the one
      // before it left, nor for warming up.
      timePush(view, scripts);
      c.ms.push_back(timePush(view, scripts));
    }
  }

  std::printf("%-26s %10s %10s %14s\n", "push", "listeners", "payload", "median (ms)");
  for (const Case& c : cases) {
    std::printf("%-26s %10d %10zu %14.2f\n", c.perListener ? "one script per listener" : "one script per page",
                c.listeners, c.payloadBytes, median(c.ms));
  }
  for (std::size_t bytes : {std::size_t{100}, std::size_t{10 * 1024}}) {
    double one = 0, hundred = 0;
    for (const Case& c : cases) {
      if (c.perListener || c.payloadBytes != bytes) continue;
      if (c.listeners == 1) one = median(c.ms);
      if (c.listeners == 100) hundred = median(c.ms);
    }
    std::printf("one script per page, %zu B: 100 listeners take %.2fx the time of 1\n", bytes, hundred / one);
  }
}

void benchLargeCalls(WebKitWebView* view, int repetitions) {
  const auto ran = wshell::test_support::runScript(view, "const repetitions = " + std::to_string(repetitions) + ";" +
                                                             R"js(
    const MB = 1024 * 1024;
    const callsPerSample = 4;
    const one = "x".repeat(MB - 16), four = "x".repeat(4 * MB - 16);
    const api = window.__wshell__;
    const raw = (url, body) => fetch(url, {method: "POST", body}).then((r) => r.text()).then(JSON.parse);
    const cases = {
      "arguments 1 MB": () => api.invoke("plugin:bench|take", {data: one}),
      "arguments 4 MB": () => api.invoke("plugin:bench|take", {data: four}),
      "reply 1 MB": () => api.invoke("plugin:bench|give", {bytes: MB - 2}),
      "raw: arguments 1 MB": () => raw("bench-raw://localhost/", JSON.stringify({data: one})),
      "raw: reply 1 MB": () => raw("bench-raw://localhost/reply/" + (MB - 2), "{}"),
    };
    const times = {};
    for (const name in cases) { times[name] = []; await cases[name](); }
    for (let round = 0; round < repetitions; round++) {
      for (const name in cases) {
        // The page's clock counts whole milliseconds: a sample is a few calls
        // in a row, so that a call's own time is not rounded by a tenth.
        const started = performance.now();
        for (let call = 0; call < callsPerSample; call++) await cases[name]();
        times[name].push((performance.now() - started) / callsPerSample);
      }
    }
    const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
    const result = {};
    for (const name in times) result[name] = median(times[name]);
    return JSON.stringify(result);)js");
  if (!ran.ok) {
    std::fprintf(stderr, "the page failed: %s\n", ran.error.c_str());
    return;
  }
  const Json medians = Json::parse(ran.text);
  std::printf("\n%-26s %14s\n", "call", "median (ms)");
  for (const auto& [name, ms] : medians.items()) std::printf("%-26s %14.1f\n", name.c_str(), ms.get<double>());
  const double one = medians.at("arguments 1 MB").get<double>();
  std::printf("4 MB of arguments take %.2fx the time of 1 MB; a 1 MB reply %.2fx\n",
              medians.at("arguments 4 MB").get<double>() / one, medians.at("reply 1 MB").get<double>() / one);
  std::printf("the raw transport alone: a 1 MB reply takes %.2fx the time of 1 MB of arguments\n",
              medians.at("raw: reply 1 MB").get<double>() / medians.at("raw: arguments 1 MB").get<double>());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 30;
  if (repetitions <= 0 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: xvfb-run -a %s [repetitions]\n", argv[0]);
    return 2;
  }

  BenchFamily family;
  auto bridged = bench::BridgedEngine::create(family, kPage, {"plugin:bench|take", "plugin:bench|give"});
  if (!bridged) return 1;
  bridged->addRawTransport();
  const auto view = bridged->showPage(kPage);

  benchPushes(view.get(), repetitions);
  benchLargeCalls(view.get(), std::max(5, repetitions / 2));
  return 0;
}
