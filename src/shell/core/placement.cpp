/*
 * Centres a window by applying one rule to each axis separately and joining the two spans into a
 * rectangle.
 */
#include "shell/core/placement.h"

#include <algorithm>
#include <cstdint>

namespace wshell {
namespace {

// One direction: the length the window gets and where it starts.
struct Span {
  std::int32_t start;
  std::uint32_t length;
};

Span place(std::int32_t workStart, std::uint32_t workLength, std::uint32_t wanted, std::uint32_t least) {
  // The maximum is taken last, so `least` wins even over the work area.
  const std::uint32_t length = std::max(std::min(wanted, workLength), least);
  if (length > workLength) return {workStart, length};
  // The unsigned subtraction cannot wrap, as a longer window has returned above. 1200 wanted on
  // 1920 starts 360 in.
  return {workStart + static_cast<std::int32_t>((workLength - length) / 2), length};
}

}  // namespace

PhysicalRect centredPlacement(const PhysicalRect& work, PhysicalSize wanted, PhysicalSize least) {
  const Span across = place(work.position.x, work.size.width, wanted.width, least.width);
  const Span down = place(work.position.y, work.size.height, wanted.height, least.height);
  return {{across.start, down.start}, {across.length, down.length}};
}

}  // namespace wshell
