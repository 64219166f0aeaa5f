#!/bin/sh
# run_fuzzer.sh TARGET SEEDS SECONDS FINDINGS
# Runs one libFuzzer target for SECONDS from a copy of its seed corpus, so
# that what it finds is never written into the repository's corpus. An input
# that crashes it or breaks a sanitizer's rule is kept in FINDINGS, named
# after the target, and fails the run.
set -eu
target=$1 seeds=$2 seconds=$3 findings=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$seeds"/. "$work"/
mkdir -p "$findings"
name=$(basename "$target")
# -timeout: one input that takes longer than 10 s is a finding (a hang);
# -rss_limit_mb: as is one that needs more than 2 GiB.
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$name-" "$work"
