// Decoding image files with gdk-pixbuf. Each format goes to its own loader
// by name, so bytes never reach a loader that merely guessed they were its.
// The loader reports the image's size from the header ("size-prepared")
// before it allocates the pixels; an image over the pixel budget is stopped
// there, so a small file that claims a huge image costs nothing.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/core/platform.h"
#include "shell/gtk/gobject_ptr.h"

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

Error decodeError(const GError* error) {
  return fail(std::string("cannot decode the image: ") + (error != nullptr ? error->message : "unknown error"));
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

// "size-prepared": the header has been read, the pixels are not allocated
// yet. Asking for a size of 0 x 0 makes every loader give up there (each
// reports an error of its own, or no image, in its own words: the budget's
// refusal is the one reported).
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto& verdict = *static_cast<Result<void>*>(data);
  verdict = checkImageSize(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
  if (!verdict) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

class PixbufImageDecoder final : public ImageDecoder {
 public:
  Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat format) const override {
    GError* raw = nullptr;
    Result<void> withinBudget;  // outlives the loader, which points to it
    const auto loader = gtk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(loaderName(format), &raw));
    if (!loader) return decodeError(gtk::GErrorHandle(raw).get());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &withinBudget);
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
    // A loader is always closed; the first error is the one to report.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
    const gtk::GErrorHandle error(raw);
    if (!withinBudget) return withinBudget.error();
    if (!written || !closed) return decodeError(error.get());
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
