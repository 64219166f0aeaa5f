#!/bin/sh
# Regenerates src/link_opening/unicode_classes.inc from the machine's ICU (see
# scripts/unicode_classes.cpp). Run it when the unit test
# LinkOpeningPattern.UnicodeClassesAgreeWithIcu says the table is stale.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -o "$work/unicode_classes" "$root/scripts/unicode_classes.cpp" $(pkg-config --cflags --libs icu-i18n icu-uc)
"$work/unicode_classes" >"$root/src/link_opening/unicode_classes.inc"
echo "wrote src/link_opening/unicode_classes.inc"
