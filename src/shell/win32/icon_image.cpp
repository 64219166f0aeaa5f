/*
 * Turns raw RGBA pixels into the Win32 objects a shell needs: an icon at the source size, or a
 * square menu bitmap at a requested size. Both paths first check the buffer length against the
 * dimensions, then have dibSection allocate a 32-bit bitmap and write BGRA straight into its
 * memory. They differ in alpha: the icon keeps straight colour, while the menu bitmap holds
 * premultiplied colour.
 */
#include "shell/win32/icon_image.h"

#include <algorithm>
#include <vector>

#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

bool fits(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // Widening width first keeps the product in size_t. A 16 by 16 image must be exactly 1024 bytes.
  return width != 0 && height != 0 && rgba.size() == std::size_t{width} * height * 4;
}

// A 32-bit top-down bitmap with alpha, and where its BGRA pixels go.
Result<BitmapHandle> dibSection(std::uint32_t width, std::uint32_t height, std::uint8_t*& pixels) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  // A negative height puts the top row first, matching the order in which both callers write.
  header.bV5Height = -static_cast<LONG>(height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  BitmapHandle bitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                       nullptr, 0));
  if (!bitmap || bits == nullptr) return osError(GetLastError());
  // The pixel memory belongs to the bitmap, so this pointer is good only while the handle lives.
  pixels = static_cast<std::uint8_t*>(bits);
  return bitmap;
}

}  // namespace

Result<IconHandle> iconFromRgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (!fits(rgba, width, height)) return fail("the icon's pixels do not match its size");
  // The system takes an icon's colour pixels as straight BGRA, and its mask
  // (all zero) is then not looked at.
  std::uint8_t* out = nullptr;
  BitmapHandle colour = TRY(dibSection(width, height, out));
  // Rows of 32-bit pixels need no padding, so one index can run through source and target
  // together.
  for (std::size_t at = 0; at < rgba.size(); at += 4) {
    out[at + 0] = rgba[at + 2];
    out[at + 1] = rgba[at + 1];
    out[at + 2] = rgba[at + 0];
    out[at + 3] = rgba[at + 3];
  }
  // Monochrome rows are padded to 16 bits.
  const std::vector<std::uint8_t> clear(std::size_t{(width + 15) / 16} * 2 * height, 0);
  BitmapHandle mask(CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, clear.data()));
  if (!mask) return osError(GetLastError());

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  // The icon has copies of both bitmaps; ours go when this returns.
  IconHandle icon(CreateIconIndirect(&info));
  if (!icon) return osError(GetLastError());
  return icon;
}

// Scales by averaging the block of source pixels behind each target pixel. Width and height scale
// independently, so a source that isn't square is stretched to fit.
Result<BitmapHandle> menuBitmapFromRgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t size) {
  if (!fits(rgba, width, height) || size == 0) return fail("the icon's pixels do not match its size");
  std::uint8_t* out = nullptr;
  BitmapHandle bitmap = TRY(dibSection(size, size, out));
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      // The source pixels this one covers (at least one).
      const std::uint32_t left = x * width / size;
      // Shrinking 40 columns to 16, x = 1 covers columns 2 to 4. Enlarging 16 to 32, x = 0 would
      // give an empty range, 0 to 0, so the max widens it to one column.
      const std::uint32_t right = std::max(left + 1, (x + 1) * width / size);
      const std::uint32_t top = y * height / size;
      const std::uint32_t bottom = std::max(top + 1, (y + 1) * height / size);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t row = top; row < bottom; ++row) {
        for (std::uint32_t column = left; column < right; ++column) {
          const std::uint8_t* pixel = &rgba[(std::size_t{row} * width + column) * 4];
          // Premultiplied before averaging, so that transparent pixels lend no colour.
          for (int channel = 0; channel < 3; ++channel) sum[channel] += std::uint64_t{pixel[channel]} * pixel[3] / 255;
          // Alpha is summed unscaled: red 200 at alpha 128 adds 100 to the red sum and 128 here.
          sum[3] += pixel[3];
        }
      }
      const std::uint64_t count = std::uint64_t{right - left} * (bottom - top);
      std::uint8_t* target = out + (std::size_t{y} * size + x) * 4;
      // The sums are in RGBA order, so red and blue swap here. Each addend is at most 255, so the
      // averages fit a byte.
      target[0] = static_cast<std::uint8_t>(sum[2] / count);
      target[1] = static_cast<std::uint8_t>(sum[1] / count);
      target[2] = static_cast<std::uint8_t>(sum[0] / count);
      target[3] = static_cast<std::uint8_t>(sum[3] / count);
    }
  }
  return bitmap;
}

}  // namespace wshell::win32
