#!/bin/sh
# Regenerates src/link_opening/unicode_classes.inc and
# src/shell/core/format_characters.inc from the machine's ICU (see
# scripts/unicode_classes.cpp). Run it when the unit test
# LinkOpeningEngines.UnicodeClassesAgreeWithIcu or
# DownloadName.FormatCharactersAgreeWithIcu says a table is stale.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -o "$work/unicode_classes" "$root/scripts/unicode_classes.cpp" $(pkg-config --cflags --libs icu-i18n icu-uc)
"$work/unicode_classes" >"$root/src/link_opening/unicode_classes.inc"
"$work/unicode_classes" format >"$root/src/shell/core/format_characters.inc"
echo "wrote src/link_opening/unicode_classes.inc and src/shell/core/format_characters.inc"
