#!/bin/sh
# The WebView2 engine where it can run here: under Wine, which has no
# WebView2 runtime. Runs engine_check.exe twice: alone in its folder (no
# WebView2Loader.dll beside it), and with the loader beside it.
#
#   run_engine_check.sh ENGINE_CHECK_EXE LOADER_DLL WORK_DIR
set -eu
exe=$1
loader=$2
work=$3
mkdir -p "$work"

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi

failed=0
for case in no-loader loader-without-runtime; do
  folder="$work/$case"
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$exe" "$folder/"
  [ "$case" = loader-without-runtime ] && cp "$loader" "$folder/"
  status=0
  wine "$folder/$(basename "$exe")" >"$folder/stdout.txt" 2>"$folder/stderr.txt" || status=$?
  echo "$case (exit code $status):"
  tr -d '\r' <"$folder/stdout.txt"
  [ "$status" = 0 ] || failed=1
done
exit $failed
