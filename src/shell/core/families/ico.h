// The byte layout of icon (.ico) files and of the PNG header inside them,
// read the one way for the image family (which image of an icon a page gets)
// and for the build's icon tool (which images icon.ico holds). Choosing an
// image and wording a refusal stay with each caller: a page and a build step
// are told different things.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace wshell {

// Callers check the length first; these read what is there.
std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t readBe32(std::span<const std::uint8_t> bytes, std::size_t at);

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix);

// An icon file: a 6-byte header (0, type 1, count) and 16-byte directory
// entries (width, height, colours, reserved, planes, bit count, size, offset).
inline constexpr std::size_t kIcoHeaderSize = 6;
inline constexpr std::size_t kIcoEntrySize = 16;

// One directory entry as the file states it.
struct IcoEntry {
  std::size_t at = 0;        // where the entry starts in the file
  std::uint32_t width = 0;   // the directory's 0 already read as 256
  std::uint32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t size = 0;    // of the stored image
  std::uint32_t offset = 0;
};

enum class IcoFault {
  NotAnIcon,          // the header is not that of type 1
  DirectoryCutShort,  // the file ends inside the directory
};

// The directory of an icon file in file order (empty when it says it holds
// no image); where the images lie is not checked here.
std::variant<std::vector<IcoEntry>, IcoFault> readIcoDirectory(std::span<const std::uint8_t> file);

// The stored bytes of `entry`, or nothing when they do not lie inside `file`.
std::optional<std::span<const std::uint8_t>> icoStoredImage(std::span<const std::uint8_t> file, const IcoEntry& entry);

// Width and height from a PNG file's header chunk (IHDR, which a PNG file
// begins with right after its signature), or nothing when the bytes are not
// a PNG file or end before the two sizes.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(std::span<const std::uint8_t> png);

}  // namespace wshell
