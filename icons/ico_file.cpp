/*
 * Splits an icon file's bytes into its stored images and turns PNG bytes into header fields or
 * RGBA pixels. The functions share no state and are meant to be chained: the bytes of a whole file
 * go to the directory reader, and an image's data from there to the header reader or the decoder.
 * Splitting does not check that an image is a PNG; that shows only in the later two. Bad input
 * comes back as a failed Result with a message.
 */
#include "ico_file.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "shell/core/families/ico.h"

namespace qerp::icons {
namespace {

using wshell::fail;

// Owns libpng's decoding state for one image.
class PngImage {
 public:
  PngImage() {
    // libpng's simplified API needs the structure zeroed and its version set before reading
    // begins.
    std::memset(&m_image, 0, sizeof m_image);
    m_image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&m_image); }
  // A copy would share libpng's internal state, and both destructors would free it.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  png_image* get() { return &m_image; }
  std::string message() const { return m_image.message; }

 private:
  png_image m_image;
};

}  // namespace

wshell::Result<std::vector<IcoImage>> readIcoImages(std::span<const std::uint8_t> file) {
  auto directory = wshell::readIcoDirectory(file);
  if (const auto* fault = std::get_if<wshell::IcoFault>(&directory)) {
    switch (*fault) {
      case wshell::IcoFault::NotAnIcon:
        return fail("not an icon file (the header is not that of type 1)");
      case wshell::IcoFault::DirectoryCutShort:
        return fail("the icon directory runs past the end of the file");
    }
  }
  const auto& entries = std::get<std::vector<wshell::IcoEntry>>(directory);
  std::vector<IcoImage> images;
  images.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto stored = wshell::icoStoredImage(file, entries[i]);
    if (!stored) return fail("image " + std::to_string(i + 1) + " lies outside the file");
    IcoImage image;
    image.width = entries[i].width;
    image.height = entries[i].height;
    image.planes = entries[i].planes;
    image.bitCount = entries[i].bitCount;
    // Copied, so the images stay valid after the caller's file buffer is gone.
    image.data.assign(stored->begin(), stored->end());
    images.push_back(std::move(image));
  }
  return images;
}

wshell::Result<PngHeader> readPngHeader(std::span<const std::uint8_t> png) {
  // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type.
  constexpr std::size_t kNeeded = 8 + 8 + 10;
  // 26 bytes reach just past the colour type, so the reads of png[24] and png[25] below stay in
  // bounds.
  if (png.size() < kNeeded || !wshell::startsWith(png, wshell::kPngSignature)) return fail("not a PNG file");
  if (wshell::readBe32(png, 8) != 13 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return fail("the PNG file does not start with its header chunk");
  }
  const auto size = wshell::pngSize(png);
  return PngHeader{size->first, size->second, png[24], png[25]};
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
  // The size depends on the format set above: 32 x 32 in RGBA gives 4096 bytes.
  out.pixels.resize(PNG_IMAGE_SIZE(*image.get()));
  // A row stride of 0 means tightly packed rows, top to bottom.
  if (png_image_finish_read(image.get(), nullptr, out.pixels.data(), 0, nullptr) == 0) {
    return fail("cannot decode the PNG image: " + image.message());
  }
  return out;
}

wshell::Result<std::vector<std::uint8_t>> readWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::string("cannot open ") + path);
  // Stream buffer iterators take the bytes raw, without skipping whitespace; an empty file gives
  // an empty vector.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(std::string("cannot read ") + path);
  return bytes;
}

}  // namespace qerp::icons
