#include "shell/core/families/page_images.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "shell/core/families/ico.h"

namespace wshell {

namespace {

// Width and height as the stored image of an icon file states them: a PNG
// file's IHDR chunk (right after the signature and the chunk's length and
// type), or a bitmap's info header, whose height counts the colour rows and
// the transparency mask's rows together (negative when stored top down).
// Nothing when the header is cut short; the decoder then refuses the image.
std::optional<std::pair<std::uint64_t, std::uint64_t>> storedIconSize(std::span<const std::uint8_t> stored) {
  if (startsWith(stored, kPngSignature)) {
    if (const auto png = pngSize(stored)) return std::pair<std::uint64_t, std::uint64_t>{png->first, png->second};
    return std::nullopt;
  }
  constexpr std::uint32_t kCoreHeader = 12;  // the old header: 16-bit sizes
  if (stored.size() >= kCoreHeader && readLe32(stored, 0) == kCoreHeader) {
    return std::pair<std::uint64_t, std::uint64_t>{readLe16(stored, 4), readLe16(stored, 6) / 2u};
  }
  if (stored.size() < kCoreHeader) return std::nullopt;
  const auto width = static_cast<std::int32_t>(readLe32(stored, 4));
  const auto height = static_cast<std::int32_t>(readLe32(stored, 8));
  const auto magnitude = [](std::int32_t value) { return static_cast<std::uint64_t>(std::abs(std::int64_t{value})); };
  return std::pair<std::uint64_t, std::uint64_t>{magnitude(width), magnitude(height) / 2};
}

Result<Image> decodeIco(std::span<const std::uint8_t> file, const ImageDecoder& decoder) {
  const auto invalid = [](const std::string& why) { return fail("invalid icon file: " + why); };
  // The caller has sniffed the header, so the directory is all that can be wrong.
  auto directory = readIcoDirectory(file);
  if (std::holds_alternative<IcoFault>(directory)) return invalid("its directory is cut short");
  const std::vector<IcoEntry>& entries = std::get<std::vector<IcoEntry>>(directory);
  if (entries.empty()) return invalid("it holds no image");

  // The largest image, then the deepest, then the first.
  const IcoEntry* best = &entries.front();
  std::uint64_t bestRank = 0;
  for (const IcoEntry& entry : entries) {
    const std::uint64_t rank = ((std::uint64_t{entry.width} * entry.height) << 16) | entry.bitCount;
    if (rank > bestRank) {
      best = &entry;
      bestRank = rank;
    }
  }

  const auto found = icoStoredImage(file, *best);
  if (!found || found->empty()) return invalid("an image lies outside the file");
  const std::span<const std::uint8_t> stored = *found;
  if (const auto claimed = storedIconSize(stored)) {
    if (Result<void> within = checkImageSize(claimed->first, claimed->second); !within) return within.error();
  }

  if (startsWith(stored, kPngSignature)) return decoder.decode(stored, ImageFormat::Png);

  // A bitmap is only readable inside an icon file: hand over one that holds
  // just the chosen image.
  std::vector<std::uint8_t> single(file.begin(), file.begin() + kIcoHeaderSize);
  single[4] = 1;
  single[5] = 0;
  single.insert(single.end(), file.begin() + static_cast<std::ptrdiff_t>(best->at),
                file.begin() + static_cast<std::ptrdiff_t>(best->at + 12));
  constexpr std::uint32_t kOffset = kIcoHeaderSize + kIcoEntrySize;
  for (int shift = 0; shift < 32; shift += 8) single.push_back(static_cast<std::uint8_t>(kOffset >> shift));
  single.insert(single.end(), stored.begin(), stored.end());
  return decoder.decode(single, ImageFormat::Ico);
}

}  // namespace

std::optional<ImageFormat> sniffImageFormat(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 4> kIco = {0, 0, 1, 0};
  constexpr std::array<std::uint8_t, 3> kJpeg = {0xff, 0xd8, 0xff};
  constexpr std::array<std::uint8_t, 6> kGif87 = {'G', 'I', 'F', '8', '7', 'a'};
  constexpr std::array<std::uint8_t, 6> kGif89 = {'G', 'I', 'F', '8', '9', 'a'};
  constexpr std::array<std::uint8_t, 2> kBmp = {'B', 'M'};
  if (startsWith(bytes, kPngSignature)) return ImageFormat::Png;
  if (startsWith(bytes, kIco) && bytes.size() >= kIcoHeaderSize) return ImageFormat::Ico;
  if (startsWith(bytes, kJpeg)) return ImageFormat::Jpeg;
  if (startsWith(bytes, kGif87) || startsWith(bytes, kGif89)) return ImageFormat::Gif;
  if (startsWith(bytes, kBmp)) return ImageFormat::Bmp;
  return std::nullopt;
}

Result<void> checkImageSize(std::uint64_t width, std::uint64_t height) {
  // Each side is held against the budget first, so that the product cannot overflow.
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels) {
    return fail("the image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels (at most " + std::to_string(kMaxImagePixels) + ")");
  }
  return {};
}

Result<Image> decodeImage(std::span<const std::uint8_t> bytes, const ImageDecoder& decoder) {
  const std::optional<ImageFormat> format = sniffImageFormat(bytes);
  if (!format) return fail("unsupported image format: expected the bytes of a PNG, ICO, JPEG, GIF or BMP file");
  return *format == ImageFormat::Ico ? decodeIco(bytes, decoder) : decoder.decode(bytes, *format);
}

Result<Image> imageFromPixels(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return fail("an image is at least 1 x 1 pixels");
  if (Result<void> within = checkImageSize(width, height); !within) return within.error();
  if (rgba.size() != width * height * 4) {
    return fail("expected " + std::to_string(width * height * 4) + " bytes (width x height x 4), found " +
                std::to_string(rgba.size()));
  }
  return Image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba));
}

}  // namespace wshell
