#!/bin/sh
# The Windows edition's share of the core, checked under Wine: builds
# tests/windows/edition_cases.cpp with the URL code, the `open` check and the
# path text (Boost.URL, Boost.Regex, nlohmann JSON, all header-only) by the mingw-w64
# cross compiler, runs it under Wine and compares its lines with those of the
# same program built for Linux.
#
#   run_under_wine.sh SOURCE_DIR WORK_DIR LINUX_PROGRAM
set -eu
src=$1
work=$2
linux_program=$3
mkdir -p "$work"

# The cross compiler sees only these headers, never /usr/include itself, so
# that nothing of the Linux system slips into the Windows build.
headers="$work/include"
mkdir -p "$headers"
ln -sfn /usr/include/boost "$headers/boost"
ln -sfn /usr/include/nlohmann "$headers/nlohmann"

exe="$work/edition_cases.exe"
sources="$src/tests/windows/edition_cases.cpp $src/src/shell/core/url.cpp $src/src/shell/core/args.cpp
  $src/src/link_opening/path_validator.cpp $src/src/link_opening/boost_unicode_regex.cpp
  $src/src/link_opening/programs.cpp $src/src/shell/core/families/path_text.cpp"
rebuild=0
[ -f "$exe" ] || rebuild=1
for f in $sources $src/tests/support/edition_cases.h $src/src/shell/core/url.h $src/src/link_opening/unicode_regex.h \
         $src/src/link_opening/unicode_classes.inc $src/src/link_opening/path_validator.h \
         $src/src/link_opening/programs.h $src/src/shell/core/families/path_text.h "$0"; do
  [ "$f" -nt "$exe" ] && rebuild=1
done
if [ "$rebuild" = 1 ]; then
  # -static: the program needs no mingw runtime DLLs beside it under Wine.
  # shellcheck disable=SC2086
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -DBOOST_URL_NO_LIB -DBOOST_DISABLE_ASSERTS -DQERP_BOOST_URL_HEADER_ONLY=1 \
    -isystem "$headers" -I"$src/src" -I"$src/src/shell" -I"$src/tests" \
    -static -o "$exe.tmp" $sources
  mv "$exe.tmp" "$exe"
fi

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi

status=0
wine "$exe" >"$work/windows.out" 2>"$work/windows.err" || status=$?
tr -d '\r' <"$work/windows.out" >"$work/windows.txt"
linux_status=0
"$linux_program" >"$work/linux.txt" || linux_status=$?

cat "$work/windows.txt"
if ! diff -u "$work/linux.txt" "$work/windows.txt"; then
  echo "the Windows edition answers differently from the Linux edition (above: - Linux, + Windows)"
  exit 1
fi
if [ "$linux_status" != 0 ] || [ "$status" != 0 ]; then
  echo "the programs ended with $linux_status (Linux) and $status (Windows)"
  cat "$work/windows.err"
  exit 1
fi
echo "Windows edition under Wine: the same $(wc -l <"$work/windows.txt") lines as the Linux edition"
