#!/bin/sh
# A longer fuzzing run: builds the fuzz preset and runs every target for
# SECONDS each (default 600), one after the other, from a copy of its seed
# corpus. What a target finds is kept in build/fuzz/tests/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
sh scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  echo "== $name: $seconds s"
  sh tests/fuzz/run_fuzzer.sh "$target" "tests/fuzz/corpus/${name#fuzz_}" "$seconds" build/fuzz/tests/fuzz/findings ||
    status=1
done
exit $status
