#!/bin/sh
# README's test command: installs what is missing, builds the debug preset
# (sanitizers on, start page on the local stand-in) and runs the whole CTest
# suite, end-to-end tests under Xvfb included; then builds the fuzz preset
# and runs each fuzz target for a short fixed time; then builds the tests of
# threads under ThreadSanitizer (the tsan preset) and runs them; last, builds
# the Windows edition with the mingw-w64 cross compiler (the windows preset)
# and runs its tests under Wine and Xvfb, on the releases that build it.
# Arguments go to the debug suite's ctest.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
# The Windows edition where this release builds it: its package list names the
# cross compiler (Debian 12; Debian 13's Boost has no header-only Boost.URL,
# which the cross build compiles in).
. scripts/debian-release.sh
if grep -qx 'g++-mingw-w64-x86-64-posix' "scripts/debian-packages-$QERP_RELEASE.txt"; then
  cmake --preset windows
  cmake --build --preset windows
  ctest --preset windows
else
  echo "The Windows edition is built on Debian 12, not on Debian $QERP_RELEASE: its stage is left out here."
fi
