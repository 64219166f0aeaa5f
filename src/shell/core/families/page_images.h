// Images that pages make: plain RGBA pixels, from pixels a page sends or
// decoded from an image file's bytes. Which format the bytes are in, and
// which image of an icon file to take, is decided here; turning one image
// file into pixels is the platform decoder's job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "shell/core/families/resource_table.h"
#include "shell/core/image.h"
#include "shell/core/result.h"

namespace wshell {

// The format the bytes begin like, if it is one of ImageFormat.
std::optional<ImageFormat> sniffImageFormat(std::span<const std::uint8_t> bytes);

// An image from the bytes of a PNG, ICO, JPEG, GIF or BMP file. From an
// icon file the largest image is taken (the deeper one of equal size, the
// first of equal depth); its own header, not the icon's directory, says how
// large it is, and it is held against the budget before the decoder sees it.
Result<Image> decodeImage(std::span<const std::uint8_t> bytes, const ImageDecoder& decoder);

// An image from pixels: `rgba` must hold exactly width × height × 4 bytes.
// Errors are reasons, for the caller to attach to its argument.
Result<Image> imageFromPixels(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height);

}  // namespace wshell
