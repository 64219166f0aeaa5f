#!/bin/sh
# README's test command: installs what is missing, builds the debug preset
# (sanitizers on, start page on the local stand-in) and runs the whole CTest
# suite, end-to-end tests under Xvfb included.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
