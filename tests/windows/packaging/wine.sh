#!/bin/sh
# Runs a Windows program under Wine in a prefix of the packaging tests' own;
# the program's exit code is this script's.
#
#   wine.sh PREFIX --init                    makes the prefix anew
#   wine.sh PREFIX PROGRAM [ARGS...]         runs the program
#   wine.sh PREFIX --all PROGRAM [ARGS...]   and returns once every process
#       of the prefix has ended: an uninstaller hands over to a copy of
#       itself and returns at once. (A job object cannot tell: under Wine it
#       also holds Wine's desktop process, which outlives the programs.)
#   wine.sh PREFIX --wait                    returns once every process of
#       the prefix has ended (Wine's desktop process binds to the display it
#       starts on: a run with a display of its own waits for this first)
#
# Wine's home folder and desktop integration stay inside the build folder:
# shortcuts an installer makes must not turn into menu entries of the machine.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$prefix.home" XDG_CONFIG_HOME="$prefix.home/.config" XDG_DATA_HOME="$prefix.home/.local/share"

case "$1" in
  --init)
    # Anew on every run, so that an installation a failed run left behind
    # cannot decide the next one.
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$HOME"
    mkdir -p "$HOME"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    ;;
  --wait)
    wineserver -w
    ;;
  --all)
    shift
    status=0
    wine "$@" || status=$?
    wineserver -w
    exit "$status"
    ;;
  *)
    exec wine "$@"
    ;;
esac
