/*
 * Picks fixed fields out of icon and PNG bytes. The integer readers index without a bounds check,
 * so the functions here that use them compare the length first. The directory is read into
 * entries, and an entry is later turned into a view of its image; that view points into the
 * caller's buffer, which must outlive it.
 */
#include "shell/core/families/ico.h"

#include <algorithm>

namespace wshell {

std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Widened before shifting: a byte of 0x80 or more, promoted to int and shifted by 24, would
  // reach the sign bit.
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint32_t readBe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
}

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::variant<std::vector<IcoEntry>, IcoFault> readIcoDirectory(std::span<const std::uint8_t> file) {
  if (file.size() < kIcoHeaderSize || readLe16(file, 0) != 0 || readLe16(file, 2) != 1) return IcoFault::NotAnIcon;
  const std::size_t count = readLe16(file, 4);
  // One test covers the whole directory, so the loop reads without further checks: two entries
  // need 6 + 2 * 16 = 38 bytes.
  if (file.size() < kIcoHeaderSize + count * kIcoEntrySize) return IcoFault::DirectoryCutShort;
  std::vector<IcoEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIcoHeaderSize + i * kIcoEntrySize;
    entries.push_back(IcoEntry{
        .at = at,
        .width = file[at] == 0 ? 256u : file[at],
        .height = file[at + 1] == 0 ? 256u : file[at + 1],
        .planes = readLe16(file, at + 4),
        .bitCount = readLe16(file, at + 6),
        .size = readLe32(file, at + 8),
        .offset = readLe32(file, at + 12),
    });
  }
  return entries;
}

std::optional<std::span<const std::uint8_t>> icoStoredImage(std::span<const std::uint8_t> file, const IcoEntry& entry) {
  // Written as a subtraction because offset + size is a 32-bit sum that could wrap to a small
  // number and pass; the first test keeps the subtraction from wrapping.
  if (entry.offset > file.size() || entry.size > file.size() - entry.offset) return std::nullopt;
  return file.subspan(entry.offset, entry.size);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(std::span<const std::uint8_t> png) {
  constexpr std::size_t kWidthAt = 16;  // signature, the chunk's length and type
  if (!startsWith(png, kPngSignature) || png.size() < kWidthAt + 8) return std::nullopt;
  return std::pair{readBe32(png, kWidthAt), readBe32(png, kWidthAt + 4)};
}

}  // namespace wshell
