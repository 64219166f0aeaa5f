#include "ico_file.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace qerp::icons {
namespace {

using wshell::fail;

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

constexpr std::size_t kIcoHeaderSize = 6;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Owns libpng's decoding state for one image.
class PngImage {
 public:
  PngImage() {
    std::memset(&m_image, 0, sizeof m_image);
    m_image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&m_image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  png_image* get() { return &m_image; }
  std::string message() const { return m_image.message; }

 private:
  png_image m_image;
};

}  // namespace

wshell::Result<std::vector<IcoImage>> readIcoImages(std::span<const std::uint8_t> file) {
  if (file.size() < kIcoHeaderSize || le16(file, 0) != 0 || le16(file, 2) != 1) {
    return fail("not an icon file (the header is not that of type 1)");
  }
  const std::size_t count = le16(file, 4);
  if (file.size() < kIcoHeaderSize + count * kIcoEntrySize) {
    return fail("the icon directory runs past the end of the file");
  }
  std::vector<IcoImage> images;
  images.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kIcoHeaderSize + i * kIcoEntrySize;
    const std::uint32_t size = le32(file, entry + 8);
    const std::uint32_t offset = le32(file, entry + 12);
    if (offset > file.size() || size > file.size() - offset) {
      return fail("image " + std::to_string(i + 1) + " lies outside the file");
    }
    IcoImage image;
    image.width = file[entry] == 0 ? 256 : file[entry];
    image.height = file[entry + 1] == 0 ? 256 : file[entry + 1];
    image.planes = le16(file, entry + 4);
    image.bitCount = le16(file, entry + 6);
    const auto stored = file.subspan(offset, size);
    image.data.assign(stored.begin(), stored.end());
    images.push_back(std::move(image));
  }
  return images;
}

wshell::Result<PngHeader> readPngHeader(std::span<const std::uint8_t> png) {
  // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type.
  constexpr std::size_t kNeeded = 8 + 8 + 10;
  if (png.size() < kNeeded || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) {
    return fail("not a PNG file");
  }
  if (be32(png, 8) != 13 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return fail("the PNG file does not start with its header chunk");
  }
  return PngHeader{be32(png, 16), be32(png, 20), png[24], png[25]};
}

wshell::Result<RgbaImage> decodePngToRgba(std::span<const std::uint8_t> png) {
  PngImage image;
  if (png_image_begin_read_from_memory(image.get(), png.data(), png.size()) == 0) {
    return fail("cannot read the PNG image: " + image.message());
  }
  // 8-bit RGBA in the simplified API is sRGB with straight (not premultiplied) alpha.
  image.get()->format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.get()->width;
  out.height = image.get()->height;
  out.pixels.resize(PNG_IMAGE_SIZE(*image.get()));
  if (png_image_finish_read(image.get(), nullptr, out.pixels.data(), 0, nullptr) == 0) {
    return fail("cannot decode the PNG image: " + image.message());
  }
  return out;
}

wshell::Result<std::vector<std::uint8_t>> readWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::string("cannot open ") + path);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(std::string("cannot read ") + path);
  return bytes;
}

}  // namespace qerp::icons
