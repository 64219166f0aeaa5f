#!/bin/sh
# The WebView2 engine where it can run here: under Wine, which has no
# WebView2 runtime. Builds engine_check.cpp with the engine's sources against
# the WebView2 SDK (restored when the tree was configured: cmake/webview2.cmake)
# by the mingw-w64 cross compiler, and runs it twice: without
# WebView2Loader.dll beside it, and with it.
#
#   run_engine_check.sh SOURCE_DIR SDK_FOLDER WORK_DIR
set -eu
src=$1
sdk=$2
work=$3
mkdir -p "$work"

# The cross compiler sees only these headers, never /usr/include itself, so
# that nothing of the Linux system slips into the Windows build. WebView2.h
# includes "EventToken.h", which mingw spells eventtoken.h (as
# cmake/webview2.cmake provides for the Windows tree).
headers="$work/include"
mkdir -p "$headers"
ln -sfn /usr/include/boost "$headers/boost"
ln -sfn /usr/include/nlohmann "$headers/nlohmann"
echo '#include <eventtoken.h>' >"$headers/EventToken.h"

exe="$work/engine_check.exe"
sources="$src/tests/windows/engine/engine_check.cpp $src/src/shell/win32/win32_text.cpp
  $src/src/shell/core/url.cpp $src/src/shell/core/page_address.cpp $(ls "$src"/src/shell/win32/webview2_*.cpp)"
rebuild=0
[ -f "$exe" ] || rebuild=1
for f in $sources "$src"/src/shell/win32/*.h "$src/src/shell/core/platform.h" "$0"; do
  [ "$f" -nt "$exe" ] && rebuild=1
done
if [ "$rebuild" = 1 ]; then
  # -static: no mingw runtime DLLs beside it under Wine.
  # shellcheck disable=SC2086
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -DBOOST_URL_NO_LIB -DBOOST_DISABLE_ASSERTS \
    -isystem "$headers" -isystem "$sdk/build/native/include" -I"$src/src" \
    -static -o "$exe.tmp" $sources -lole32 -lshell32 -lshlwapi -luuid
  mv "$exe.tmp" "$exe"
fi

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
  [ "$case" = loader-without-runtime ] && cp "$sdk/build/native/x64/WebView2Loader.dll" "$folder/"
  status=0
  wine "$folder/engine_check.exe" >"$folder/stdout.txt" 2>"$folder/stderr.txt" || status=$?
  echo "$case (exit code $status):"
  tr -d '\r' <"$folder/stdout.txt"
  [ "$status" = 0 ] || failed=1
done
exit $failed
