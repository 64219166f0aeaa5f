#!/bin/sh
# The Linux edition for arm64, from this machine (any Debian with mmdebstrap;
# as root): makes a Debian 13 root with amd64 tools and arm64 libraries
# (scripts/debian-packages-arm64.txt; the machine's own packages untouched),
# kept between runs under $QERP_ROOT_CACHE (default ~/.cache/quillmere-erp/roots),
# and in it, in network and mount namespaces of its own:
#   - cross-builds the `arm64` preset (against the stand-in, with the tests)
#     and runs its unit tests under qemu-user;
#   - starts the arm64 client once under qemu-user against the stand-in, to
#     the rendered login page (a screenshot) and a clean close, and once more
#     from the desktop entry of its store package installed into a root
#     (packaging.store);
#   - cross-builds the `arm64-release` preset and packs it: the .deb
#     (build/arm64-release/quillmere-erp_<version>-1~deb13_arm64.deb) and the
#     app store's package (build/arm64-release/store/com.quillmere.erp_<version>.0_arm64.deb).
# QERP_ROOT_JOBS: the build's job count (default 6).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --also scripts/debian-packages-roots.txt
# The arm64 programs run through binfmt_misc's qemu-user handler.
[ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || update-binfmts --enable qemu-aarch64
. scripts/debian-release.sh
. scripts/debian-root.sh
# shellcheck disable=SC2046
root=$(qerp_root arm64-cross trixie amd64,arm64 $(qerp_packages scripts/debian-packages-arm64.txt))
jobs=${QERP_ROOT_JOBS:-6}
start=$(date +%s)
qerp_in_root "$root" . "
  set -e
  cmake --preset arm64 >/dev/null && cmake --build --preset arm64 -j$jobs
  file=\$(readlink -f build/arm64/src/main/quillmere-erp); echo \"arm64 client: \$(od -An -j18 -N2 -tx2 \$file | tr -d ' ') (0xb7: AArch64)\"
  failed='' passed=0
  for test in tests/core_tests tests/unit_tests tests/core_thread_tests tests/unit_thread_tests tests/packaging/packaging_tests; do
    echo \"== qemu-aarch64 build/arm64/\$test\"
    qemu-aarch64 build/arm64/\$test --gtest_brief=1 >/tmp/unit.log 2>&1 || failed=\"\$failed \$test\"
    grep -E '^\\[  (PASSED|FAILED) ' /tmp/unit.log
    passed=\$(( passed + \$(sed -n 's/^\\[  PASSED  \\] \\([0-9]*\\) tests\\{0,1\\}\\.\$/\\1/p' /tmp/unit.log) ))
  done
  [ -z \"\$failed\" ] || { echo \"failed under qemu-user:\$failed\"; exit 1; }
  echo '== the arm64 client under qemu-user against the stand-in'
  python3 tests/e2e/run_demo.py build/arm64/src/main/quillmere-erp build/standin-tls/cert.pem build/standin-tls/key.pem build/arm64/screenshot.png
  echo '== the arm64 store package installed into a root, the client started from its desktop entry'
  ctest --test-dir build/arm64 -R '^packaging[.]store\$' --output-on-failure >build/arm64/store.log 2>&1 ||
    { cat build/arm64/store.log; exit 1; }
  grep -E 'Test +#|tests passed' build/arm64/store.log
  echo \$(( passed + 2 )) >build/arm64/passed
  cmake --preset arm64-release >/dev/null && cmake --build --preset arm64-release -j$jobs
  (cd build/arm64-release && cpack >/dev/null && ls -1 *.deb)
  cmake --build --preset arm64-release --target store-package >/dev/null && ls -1 build/arm64-release/store/*.deb
  for deb in build/arm64-release/*.deb build/arm64-release/store/*.deb; do dpkg-deb --field \$deb Package Version Architecture Depends; done
"
# The packages and the screenshot, out of the root.
mkdir -p build/arm64-packages
cp "$root"/src/build/arm64-release/*.deb "$root"/src/build/arm64-release/store/*.deb "$root"/src/build/arm64/screenshot.png build/arm64-packages/
echo "arm64 stage: $(( $(date +%s) - start )) s; packages and screenshot in build/arm64-packages/"
# The unit tests under qemu-user and the client's start.
echo "arm64: $(cat "$root/src/build/arm64/passed") passed, 0 failed"
