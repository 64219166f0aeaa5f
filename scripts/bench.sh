#!/bin/sh
# The benchmarks of docs/performance.md: builds the bench preset (optimised,
# start page on the local stand-in) and, for the Windows part, the
# windows-bench preset (cross-built, optimised, with the stand-in WebView2
# runtime and a bare WebView2 host; its first configure restores the
# WebView2 SDK from the network), then runs everything in a network
# namespace of its own with loopback alone. Needs root for the namespace (or
# build first, then run it inside one with BENCH_IN_NAMESPACE=1).
#
#   scripts/bench.sh [ROUNDS] [PART ...]
#
# ROUNDS: rounds of the start-up runs (default 15). PARTs, all by default:
#   decision   the decision benchmark
#   bridge     the bridge's round trip beside the raw transport (five runs),
#              pushes and large calls
#   startup    the client beside the bare WebKitGTK program and Chromium
#              --app (where installed): every processor, then every program
#              pinned to two (taskset), then over loopback delayed by 50 ms
#   bundle     the same three with the stand-in's 3 MB front end, cold and
#              warm starts on one data folder
#   windows    the Windows program beside a bare WebView2 host, both on the
#              stand-in runtime under Wine
#   day        a working day: 1,000,000 calls and 100,000 pushes
#              (BENCH_DAY_CALLS to run fewer)
# The four comparisons of start-up and memory alone: scripts/bench.sh 15 startup bundle windows day
set -eu
cd "$(dirname "$0")/.."
rounds=15
case "${1:-}" in [0-9]*) rounds=$1; shift ;; esac
parts="${*:-decision bridge startup bundle windows day}"
wants() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

# The packages and the builds, before the namespace: the Windows tree's
# first configure fetches the WebView2 SDK.
if [ "${BENCH_IN_NAMESPACE:-0}" != 1 ]; then
  sh scripts/install-deps.sh
  sh scripts/install-deps.sh --also scripts/bench-packages.txt || echo "== Chromium is left out of the comparisons"
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target quillmere-erp bare_webview bench_decision bench_bridge_roundtrip \
    bench_bridge_payloads
  if wants windows; then
    cmake --preset windows-bench >/dev/null
    cmake --build --preset windows-bench
  fi
  exec unshare -n env BENCH_IN_NAMESPACE=1 sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$rounds" $parts
fi
out=build/bench
tls="--cert build/standin-tls/cert.pem --key build/standin-tls/key.pem"
programs="--client $out/src/main/quillmere-erp --bare $out/bench/harness/bare_webview $tls"
chromium=""
if command -v chromium >/dev/null; then chromium="--chromium=$(command -v chromium)"; fi
echo "== machine: $(nproc) processors, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"
echo "== load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

if wants decision; then
  echo "== decision"
  "$out/bench/bench_decision" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
fi
if wants bridge; then
  # The round trip's ratio moves with where the engine's processes happen to
  # run from one process to the next, so it is taken in five runs.
  for run in 1 2 3 4 5; do
    echo "== round trip, run $run of 5"
    xvfb-run -a "$out/bench/bridge/bench_bridge_roundtrip" 3000
  done
  echo "== pushes and large calls"
  xvfb-run -a "$out/bench/bridge/bench_bridge_payloads" 30
fi
if wants startup; then
  echo "== start-up and memory, every processor"
  # shellcheck disable=SC2086
  bench/harness/startup_memory.py $programs --rounds "$rounds" $chromium
  echo "== start-up and memory, every program pinned to processors 0 and 1"
  # shellcheck disable=SC2086
  bench/harness/startup_memory.py $programs --rounds "$rounds" --cpus 0,1 --no-dmabuf-variant $chromium
  echo "== start-up and memory, loopback delayed by 50 ms each way"
  # shellcheck disable=SC2086
  bench/harness/startup_memory.py $programs --rounds "$rounds" --delay-ms 50 $chromium
fi
if wants bundle; then
  echo "== start-up and memory with the 3 MB front end, cold and warm"
  # shellcheck disable=SC2086
  bench/harness/startup_memory.py $programs --rounds "$rounds" --bundle --no-dmabuf-variant $chromium
fi
if wants windows; then
  echo "== the Windows shell's share of start-up, under Wine"
  win=build/windows-bench
  bench/windows/startup_share.py --program "$win/quillmere-erp.exe" --bare "$win/bench/windows/bare_webview2_host.exe" \
    --runtime "$win/tests/windows/standin_runtime/runtime/WebView2Loader.dll" \
    --start-url https://localhost:47443/login --work "$win/bench-wine" --rounds "$rounds" 2>/dev/null
fi
if wants day; then
  echo "== a working day of calls and pushes"
  # shellcheck disable=SC2086
  bench/harness/working_day.py --client "$out/src/main/quillmere-erp" $tls --calls "${BENCH_DAY_CALLS:-1000000}"
fi
