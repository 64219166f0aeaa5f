#include "shell/win32/icon_image.h"

#include <vector>

#include "shell/win32/win32_text.h"

namespace wshell::win32 {

Result<IconHandle> iconFromRgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) {
    return fail("the icon's pixels do not match its size");
  }
  // A 32-bit top-down bitmap with alpha: the system takes an icon's colour
  // pixels as straight BGRA, and its mask (all zero) is then not looked at.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  BitmapHandle colour(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                       nullptr, 0));
  if (!colour || bits == nullptr) return osError(GetLastError());
  auto* out = static_cast<std::uint8_t*>(bits);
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

}  // namespace wshell::win32
