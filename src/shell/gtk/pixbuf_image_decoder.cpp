// Decoding image files with gdk-pixbuf. Each format goes to its own loader
// by name, so bytes never reach a loader that merely guessed they were its.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "core/families/image.h"
#include "gtk/gobject_ptr.h"

namespace wshell {

namespace {

const char* loaderName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Ico: return "ico";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Bmp: return "bmp";
  }
  return "png";
}

Error decodeError(GError* raw) {
  const gtk::GErrorHandle error(raw);
  return fail(std::string("cannot decode the image: ") + (error ? error->message : "unknown error"));
}

// The pixbuf's pixels as RGBA rows without padding.
Image toImage(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      std::memcpy(out + x * 4, row + x * channels, 3);
      out[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 0xff;
    }
  }
  return Image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba));
}

class PixbufImageDecoder final : public ImageDecoder {
 public:
  Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat format) const override {
    GError* raw = nullptr;
    const auto loader = gtk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(loaderName(format), &raw));
    if (!loader) return decodeError(raw);
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
    if (!written) {
      // A loader is always closed; the first error is the one to report.
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return decodeError(raw);
    }
    if (!gdk_pixbuf_loader_close(loader.get(), &raw)) return decodeError(raw);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
      return fail("cannot decode the image: the file holds no image");
    }
    return toImage(pixbuf);
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> makeImageDecoder() { return std::make_unique<PixbufImageDecoder>(); }

}  // namespace wshell
