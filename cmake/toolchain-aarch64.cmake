# The Linux edition for arm64, cross-built with Debian's cross compiler against
# the arm64 libraries of a Debian root made for it (scripts/build-arm64.sh,
# which installs both beside the root's amd64 tools). The programs the build
# and the tests run (the icon tool, the test binaries) run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the arm64 libraries")
# Debian's name of the architecture, for the packages.
set(QERP_DEB_ARCH arm64 CACHE STRING "Debian architecture of the packages")
