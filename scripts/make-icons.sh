#!/bin/sh
# Redraws every icon file in icons/ from icons/icon.svg with Debian's tools
# (librsvg2-bin, icoutils, icnsutils). Run it after changing the drawing and
# commit the results; the build itself only reads the generated files.
#
# icon.ico holds six PNG-stored RGBA images in the order 32, 16, 24, 48, 64,
# 256: the first one is also the default window icon compiled into the
# program, and the Windows icon group lists them in this order.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
icons="$here/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in rsvg-convert icotool png2icns; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

render() {  # render WIDTH HEIGHT OUTPUT
  rsvg-convert --width "$1" --height "$2" --format png "$icons/icon.svg" --output "$3"
}
for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$size" "$work/$size.png"
done

icotool --create --output "$icons/icon.ico" \
  --raw="$work/32.png" --raw="$work/16.png" --raw="$work/24.png" \
  --raw="$work/48.png" --raw="$work/64.png" --raw="$work/256.png"
cp "$work/32.png" "$icons/32x32.png"
cp "$work/128.png" "$icons/128x128.png"
cp "$work/256.png" "$icons/128x128@2x.png"
png2icns "$icons/icon.icns" "$work/16.png" "$work/32.png" "$work/48.png" \
  "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null

icotool --list "$icons/icon.ico"
