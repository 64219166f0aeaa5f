// Prints the compiled-in default window icon as "<size> <hex RGBA bytes>", so
// that a test compares the window's icon with the pixels this build carries.
#include <cstdio>

#include "default_window_icon.h"

int main() {
  std::printf("%u ", qerp::kDefaultWindowIconSize);
  for (const auto byte : qerp::kDefaultWindowIconRgba) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
