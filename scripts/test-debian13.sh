#!/bin/sh
# The Linux edition on Debian 13 (trixie), from this machine (any Debian with
# mmdebstrap; as root): makes a Debian 13 root from Debian's packages (the
# lists scripts/install-deps.sh selects there), kept between runs under
# $QERP_ROOT_CACHE (default ~/.cache/quillmere-erp/roots); copies the working
# tree into it, and there runs README's install step, builds the debug preset
# and runs its unit tests and the end-to-end cases named below, in network
# and mount namespaces of its own (loopback only). Arguments go to that ctest.
# QERP_ROOT_JOBS: the build's job count (default 6).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --also scripts/debian-packages-roots.txt
. scripts/debian-release.sh
. scripts/debian-root.sh
# shellcheck disable=SC2046
root=$(qerp_root debian-13 trixie amd64 $(qerp_packages $(qerp_lists_for 13)))

# The unit tests (every GoogleTest binary: the core, the program, the engine-
# level GTK tests, the icons), the package checks, and the end-to-end cases
# that meet the newer parts: the window and its renderer, the bridge, the
# accessibility tree (at-spi), the upload dialog's roles, the authentication
# dialog, the Unicode classes and the metainfo validation.
tests='^packaging\.|^e2e\.(window\.(ordinary|renderer-choice|persistence)|bridge\.calls|user\.)|^[A-Z]'
jobs=${QERP_ROOT_JOBS:-6}
start=$(date +%s)
qerp_in_root "$root" . "sh scripts/install-deps.sh && cmake --preset debug >/dev/null &&
  cmake --build --preset debug -j$jobs && ctest --preset debug -R '$tests' $*"
echo "Debian 13 stage: $(( $(date +%s) - start )) s"
