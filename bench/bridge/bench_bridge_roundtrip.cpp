// The bridge's round trip (page -> native -> page) beside the raw transport it
// runs on, in one web view and one run, so that both meet the same machine.
//
// The page makes a few thousand sequential calls of each kind, in alternating
// blocks: through window.__wshell__.invoke to a trivial command (the whole
// bridge: page API, invoke key, origin classification, table check, family
// dispatch, JSON both ways), and as a bare fetch POST of the same JSON text
// to the raw transport (BridgedEngine::addRawTransport). Pages see time only to the millisecond, so each
// round trip is timed natively: a call arrives at native code right after
// the page has received the reply to the one before, so the interval between
// two consecutive arrivals of one block is one whole round trip.
//
// usage: xvfb-run -a bench_bridge_roundtrip [calls per kind, default 3000]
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

enum class Kind { Raw, Bridge };

struct Arrival {
  Kind kind;
  Clock::time_point at;
};

// Every arrival, in order; written on the loop's thread only.
struct Recorder {
  std::vector<Arrival> arrivals;
  void note(Kind kind) { arrivals.push_back({kind, Clock::now()}); }
};

class BenchFamily final : public wshell::CommandFamily {
 public:
  explicit BenchFamily(Recorder& recorder) : m_recorder(recorder) {}
  std::string_view name() const override { return "bench"; }
  std::optional<wshell::Reply> invoke(std::string_view command, Json&&, const wshell::Caller&) override {
    if (command != "ping") return std::nullopt;
    m_recorder.note(Kind::Bridge);
    return wshell::Reply{Json(nullptr)};
  }

 private:
  Recorder& m_recorder;
};

constexpr const char* kPage = "https://app.test/bench";
// Warm-up, then alternating blocks of each kind.
constexpr const char* kRun = R"js(
  const raw = () => fetch("bench-raw://localhost/", {method: "POST",
      body: JSON.stringify({cmd: "plugin:bench|ping", args: {}})}).then((r) => r.text()).then(JSON.parse);
  const bridge = () => window.__wshell__.invoke("plugin:bench|ping", {});
  const block = async (call, n) => { for (let i = 0; i < n; i++) await call(); };
  await block(raw, 200);
  await block(bridge, 200);
  for (let done = 0; done < calls; done += 250) {
    await block(raw, Math.min(250, calls - done));
    await block(bridge, Math.min(250, calls - done));
  }
  return true;)js";

// Round trips of `kind` in microseconds: intervals between consecutive
// arrivals of that kind with nothing else in between, after the warm-up.
std::vector<double> roundTrips(const std::vector<Arrival>& arrivals, Kind kind, std::size_t warmUp) {
  std::vector<double> trips;
  std::size_t seen = 0;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    if (arrivals[i].kind != kind || arrivals[i - 1].kind != kind) continue;
    if (++seen <= warmUp) continue;
    trips.push_back(std::chrono::duration<double, std::micro>(arrivals[i].at - arrivals[i - 1].at).count());
  }
  return trips;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 3000;
  if (calls <= 0 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: xvfb-run -a %s [calls per kind]\n", argv[0]);
    return 2;
  }

  Recorder recorder;
  BenchFamily family(recorder);
  auto bridged = bench::BridgedEngine::create(family, kPage, {"plugin:bench|ping"});
  if (!bridged) return 1;
  bridged->addRawTransport([&recorder] { recorder.note(Kind::Raw); });

  const auto view = bridged->showPage(kPage);
  const auto ran =
      wshell::test_support::runScript(view.get(), "const calls = " + std::to_string(calls) + ";" + kRun);
  if (!ran.ok) std::fprintf(stderr, "the page failed: %s\n", ran.error.c_str());

  const auto raw = roundTrips(recorder.arrivals, Kind::Raw, 199);
  const auto viaBridge = roundTrips(recorder.arrivals, Kind::Bridge, 199);
  if (raw.empty() || viaBridge.empty()) {
    std::fprintf(stderr, "no round trips were measured\n");
    return 1;
  }
  const double rawP50 = percentile(raw, 0.5), bridgeP50 = percentile(viaBridge, 0.5);
  std::printf("%-16s %8s %10s %10s\n", "round trip", "calls", "p50 (us)", "p99 (us)");
  std::printf("%-16s %8zu %10.1f %10.1f\n", "raw transport", raw.size(), rawP50, percentile(raw, 0.99));
  std::printf("%-16s %8zu %10.1f %10.1f\n", "bridge", viaBridge.size(), bridgeP50, percentile(viaBridge, 0.99));
  std::printf("bridge adds %.1f%% to the raw transport's p50\n", (bridgeP50 / rawP50 - 1.0) * 100.0);
  return 0;
}
