#!/bin/sh
# The benchmarks of docs/performance.md in one run: builds the bench preset
# (optimised, start page on the local stand-in) and runs, in a network
# namespace of its own with loopback alone, the decision benchmark, the
# bridge's round trip beside the raw transport, pushes and large calls, and
# the client beside the bare WebKitGTK program at start-up and in memory,
# over plain loopback and over loopback delayed by 50 ms each way; Chromium
# joins the last two when it is installed. Needs root for the namespace (or
# run it inside one and set BENCH_IN_NAMESPACE=1).
# Arguments: rounds of the start-up runs (default 15).
set -eu
cd "$(dirname "$0")/.."
if [ "${BENCH_IN_NAMESPACE:-0}" != 1 ]; then
  exec unshare -n env BENCH_IN_NAMESPACE=1 sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
rounds="${1:-15}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target quillmere-erp bare_webview bench_decision bench_bridge_roundtrip \
  bench_bridge_payloads
out=build/bench
echo "== load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== decision"
"$out/bench/bench_decision" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
# The round trip's ratio moves with where the engine's processes happen to
# run from one process to the next, so it is taken in five runs.
for run in 1 2 3 4 5; do
  echo "== round trip, run $run of 5"
  xvfb-run -a "$out/bench/bridge/bench_bridge_roundtrip" 3000
done
echo "== pushes and large calls"
xvfb-run -a "$out/bench/bridge/bench_bridge_payloads" 30
chromium=""
if command -v chromium >/dev/null; then chromium="--chromium=$(command -v chromium)"; fi
for delay in 0 50; do
  echo "== start-up and memory, loopback delayed by $delay ms each way"
  bench/harness/startup_memory.py --client "$out/src/main/quillmere-erp" --bare "$out/bench/harness/bare_webview" \
    --cert build/standin-tls/cert.pem --key build/standin-tls/key.pem --rounds "$rounds" --delay-ms "$delay" $chromium
done
