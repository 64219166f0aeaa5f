#!/bin/sh
# Runs a Windows program under Wine in a prefix of the packaging tests' own
# and waits until every process it started has ended (an uninstaller goes on
# in a copy of itself after the first process returns); the program's exit
# code is this script's.
#
#   wine.sh PREFIX --init              creates the prefix unless it exists
#   wine.sh PREFIX PROGRAM [ARGS...]
#
# Wine's home folder and desktop integration stay inside the build folder:
# shortcuts an installer makes must not turn into menu entries of the machine.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$prefix.home" XDG_CONFIG_HOME="$prefix.home/.config" XDG_DATA_HOME="$prefix.home/.local/share"
mkdir -p "$HOME"

if [ "$1" = --init ]; then
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  exit 0
fi
status=0
wine "$@" || status=$?
wineserver -w
exit "$status"
