// Icons from the RGBA pixels the core holds (the default window icon, a
// page's images), for windows, menus and tray icons.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "shell/core/result.h"
#include "shell/win32/win32_handle.h"

namespace wshell::win32 {

// An icon of `width` x `height` from straight (not premultiplied) RGBA
// pixels, rows top to bottom; `rgba` holds exactly width × height × 4 bytes.
Result<IconHandle> iconFromRgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// The same pixels as a `size` x `size` bitmap for a menu item's image: 32
// bits, premultiplied alpha, each pixel the average of the pixels it covers.
// The system draws such a bitmap with its transparency.
Result<BitmapHandle> menuBitmapFromRgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t size);

}  // namespace wshell::win32
