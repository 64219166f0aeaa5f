// An image as pixels, the budget every image is held to, and the platform's
// decoder of one image file: what the menus of the contract show and what a
// backend decodes. Making images from what pages send is the image family's
// (families/page_images.h).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "shell/core/resource.h"
#include "shell/core/result.h"

namespace wshell {

// Red, green, blue, alpha, 8 bits each, not premultiplied, rows from top to
// bottom without padding.
struct Image final : Resource {
  Image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels)
      : width(w), height(h), rgba(std::move(pixels)) {}
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;
};

// The pixel budget: an image of more pixels than this (32 Mi, 128 MiB of
// RGBA) is refused, from a page's pixels or from a file, and so no reply
// carries more. A file's image is refused on its header's word, before its
// pixels are allocated or decoded: a small file can claim a huge image (a
// decompression bomb), and it costs nothing then.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{32} << 20;

// The most pixels one `rgba` reply carries (4 Mi, 16 MiB of RGBA). A reply is
// a JSON array of numbers, built whole before it is sent: 16 MiB of pixels
// already take some 250 MiB on the way. A larger image can still be made,
// decoded, measured and closed; its pixels are not sent.
inline constexpr std::uint64_t kMaxReplyPixels = std::uint64_t{4} << 20;

// Whether an image of `width` x `height` pixels is within the budget; the
// refusal is "the image is too large: W x H pixels (at most N)".
Result<void> checkImageSize(std::uint64_t width, std::uint64_t height);

enum class ImageFormat { Png, Ico, Jpeg, Gif, Bmp };

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Decodes one file of `format`. An Ico file given here holds a single
  // image stored as a bitmap. An image whose header claims more pixels than
  // the budget is refused with checkImageSize's text as soon as the header
  // is read, before any pixel buffer is allocated.
  virtual Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat format) const = 0;
};

}  // namespace wshell
