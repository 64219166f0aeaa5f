// Reading the application's icon file at build time: the images of an .ico
// file stored as PNG, and their decoding to plain RGBA pixels. Used by the
// icon build tool and by the tests that hold the build's output against
// icon.ico; the running program decodes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/core/result.h"

namespace qerp::icons {

// One image of an icon file, as its directory entry describes it.
struct IcoImage {
  std::uint32_t width = 0;   // the directory's 0 already read as 256
  std::uint32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::vector<std::uint8_t> data;  // the stored bytes (a PNG file here)
};

// The first chunk of a PNG file.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colourType = 0;  // 6 is RGBA
};

inline constexpr std::uint8_t kPngColourTypeRgba = 6;

// Pixels in the order red, green, blue, alpha, 8 bits each, not
// premultiplied, rows from top to bottom without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The images of an icon (type 1) file in directory order.
wshell::Result<std::vector<IcoImage>> readIcoImages(std::span<const std::uint8_t> file);

wshell::Result<PngHeader> readPngHeader(std::span<const std::uint8_t> png);

wshell::Result<RgbaImage> decodePngToRgba(std::span<const std::uint8_t> png);

wshell::Result<std::vector<std::uint8_t>> readWholeFile(const char* path);

}  // namespace qerp::icons
