// The default window icon's pixels: 32 x 32, RGBA, not premultiplied, rows
// top to bottom. Generated at build time from the first image of icon.ico.
#pragma once

#include <array>
#include <cstdint>

namespace qerp {
inline constexpr std::uint32_t kDefaultWindowIconSize = 32;
extern const std::array<std::uint8_t, 32 * 32 * 4> kDefaultWindowIconRgba;
}  // namespace qerp
