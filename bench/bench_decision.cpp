// The cost of deciding one call: classifying the calling page and looking
// its command up in the command access table, for an allowed call and for
// refused ones; and the whole of Bridge::decide around it.
#include <benchmark/benchmark.h>

#include <string>

#include "config/application_context.h"
#include "shell/core/bridge.h"

namespace {

const wshell::ApplicationContext& context() {
  static const wshell::ApplicationContext built = qerp::buildApplicationContext({});
  return built;
}

// The start page's origin as the engine reports it.
std::string startOrigin() { return context().config.frontendUrl->origin(); }

void decide(benchmark::State& state, const std::string& origin, const std::string& command, bool allowed) {
  const wshell::OriginClassifier classifier(context().config.frontendUrl, {});
  const wshell::CommandAccessTable& table = context().accessControl->table;
  for (auto _ : state) {
    const wshell::CallOrigin calling = classifier.classify(origin);
    auto grants = table.find_grants(command, "main", "main", calling);
    benchmark::DoNotOptimize(grants);
    if (grants.has_value() != allowed) state.SkipWithError("unexpected decision");
  }
}

void BM_DecisionAllowed(benchmark::State& state) { decide(state, startOrigin(), "plugin:shell|open", true); }
void BM_DecisionRefusedCommand(benchmark::State& state) { decide(state, startOrigin(), "plugin:window|close", false); }
void BM_DecisionRefusedOrigin(benchmark::State& state) {
  decide(state, "https://other.example.com", "plugin:shell|open", false);
}

class NoFamily : public wshell::CommandFamily {
 public:
  std::string_view name() const override { return "shell"; }
  std::optional<wshell::Reply> invoke(std::string_view, wshell::Json&&, const wshell::Caller&) override {
    return std::nullopt;
  }
};

// Key check, classification, split, locked lookup and the choice of family.
void BM_BridgeDecideAllowed(benchmark::State& state) {
  NoFamily shell;
  const std::string key(64, 'a');
  const wshell::Bridge bridge(context().accessControl, context().config.frontendUrl, {}, key, {&shell});
  const wshell::IncomingCall call{"plugin:shell|open", wshell::Json::object(), key, startOrigin(), "main", "main"};
  for (auto _ : state) {
    auto decision = bridge.decide(call);
    benchmark::DoNotOptimize(decision);
  }
}

// The same, for a call refused for its page's origin.
void BM_BridgeDecideRefusedOrigin(benchmark::State& state) {
  NoFamily shell;
  const std::string key(64, 'a');
  const wshell::Bridge bridge(context().accessControl, context().config.frontendUrl, {}, key, {&shell});
  const wshell::IncomingCall call{"plugin:shell|open", wshell::Json::object(), key, "https://other.example.com",
                                  "main", "main"};
  for (auto _ : state) {
    auto decision = bridge.decide(call);
    benchmark::DoNotOptimize(decision);
  }
}

}  // namespace

BENCHMARK(BM_DecisionAllowed);
BENCHMARK(BM_DecisionRefusedCommand);
BENCHMARK(BM_DecisionRefusedOrigin);
BENCHMARK(BM_BridgeDecideAllowed);
BENCHMARK(BM_BridgeDecideRefusedOrigin);
