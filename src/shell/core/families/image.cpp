#include "shell/core/families/image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace wshell {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint32_t read32BigEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
}

// An icon file: a 6-byte header (0, type 1, count) and 16-byte directory
// entries (width, height, colours, reserved, planes, bit count, size, offset).
constexpr std::size_t kIcoHeader = 6;
constexpr std::size_t kIcoEntry = 16;

// Width and height as the stored image of an icon file states them: a PNG
// file's IHDR chunk (right after the signature and the chunk's length and
// type), or a bitmap's info header, whose height counts the colour rows and
// the transparency mask's rows together (negative when stored top down).
// Nothing when the header is cut short; the decoder then refuses the image.
std::optional<std::pair<std::uint64_t, std::uint64_t>> storedIconSize(std::span<const std::uint8_t> stored) {
  constexpr std::size_t kPngWidthAt = 16;
  if (startsWith(stored, kPngSignature)) {
    if (stored.size() < kPngWidthAt + 8) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{read32BigEndian(stored, kPngWidthAt),
                                                   read32BigEndian(stored, kPngWidthAt + 4)};
  }
  constexpr std::uint32_t kCoreHeader = 12;  // the old header: 16-bit sizes
  if (stored.size() >= kCoreHeader && read32(stored, 0) == kCoreHeader) {
    return std::pair<std::uint64_t, std::uint64_t>{read16(stored, 4), read16(stored, 6) / 2u};
  }
  if (stored.size() < kCoreHeader) return std::nullopt;
  const auto width = static_cast<std::int32_t>(read32(stored, 4));
  const auto height = static_cast<std::int32_t>(read32(stored, 8));
  const auto magnitude = [](std::int32_t value) { return static_cast<std::uint64_t>(std::abs(std::int64_t{value})); };
  return std::pair<std::uint64_t, std::uint64_t>{magnitude(width), magnitude(height) / 2};
}

Result<Image> decodeIco(std::span<const std::uint8_t> file, const ImageDecoder& decoder) {
  const auto invalid = [](const std::string& why) { return fail("invalid icon file: " + why); };
  const std::size_t count = read16(file, 4);
  if (count == 0) return invalid("it holds no image");
  if (file.size() < kIcoHeader + count * kIcoEntry) return invalid("its directory is cut short");

  // The largest image, then the deepest, then the first.
  std::size_t best = 0;
  std::uint64_t bestRank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kIcoHeader + i * kIcoEntry;
    const std::uint64_t width = file[entry] == 0 ? 256 : file[entry];
    const std::uint64_t height = file[entry + 1] == 0 ? 256 : file[entry + 1];
    const std::uint64_t rank = ((width * height) << 16) | read16(file, entry + 6);
    if (rank > bestRank) {
      best = entry;
      bestRank = rank;
    }
  }

  const std::uint64_t size = read32(file, best + 8);
  const std::uint64_t offset = read32(file, best + 12);
  if (size == 0 || offset + size > file.size()) return invalid("an image lies outside the file");
  const std::span<const std::uint8_t> stored = file.subspan(offset, size);
  if (const auto claimed = storedIconSize(stored)) {
    if (Result<void> within = checkImageSize(claimed->first, claimed->second); !within) return within.error();
  }

  if (startsWith(stored, kPngSignature)) return decoder.decode(stored, ImageFormat::Png);

  // A bitmap is only readable inside an icon file: hand over one that holds
  // just the chosen image.
  std::vector<std::uint8_t> single(file.begin(), file.begin() + kIcoHeader);
  single[4] = 1;
  single[5] = 0;
  single.insert(single.end(), file.begin() + static_cast<std::ptrdiff_t>(best),
                file.begin() + static_cast<std::ptrdiff_t>(best + 12));
  constexpr std::uint32_t kOffset = kIcoHeader + kIcoEntry;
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
  if (startsWith(bytes, kIco) && bytes.size() >= kIcoHeader) return ImageFormat::Ico;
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
