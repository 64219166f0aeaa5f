#include "default_window_icon.h"

namespace qerp {
// A plain opaque square until the artwork's pixels are generated.
const std::array<std::uint8_t, 32 * 32 * 4> kDefaultWindowIconRgba = [] {
  std::array<std::uint8_t, 32 * 32 * 4> pixels{};
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0x1f;
    pixels[i + 1] = 0x6f;
    pixels[i + 2] = 0xb5;
    pixels[i + 3] = 0xff;
  }
  return pixels;
}();
}  // namespace qerp
