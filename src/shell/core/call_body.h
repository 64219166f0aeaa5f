// The body of one command call on its way in. A backend reads a body into it
// no further than the bridge's cap and one byte more (to tell a body over the
// cap), and hands it to the core, which parses it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "shell/core/call_message.h"

namespace wshell {

// First a buffer for a small call, then, when that fills up, one for the
// largest call plus a byte. The buffer is left uninitialised, so the pages of
// the large one that a body never reaches are never touched, and it never
// grows by copying more than the small call's bytes.
class CallBody {
 public:
  // Room for the next bytes; empty once the body is over the cap.
  std::span<char> free() {
    if (m_filled == m_capacity && m_capacity < kMaxCallBytes + 1) grow();
    return {m_data.get() + m_filled, m_capacity - m_filled};
  }
  void filled(std::size_t count) { m_filled += count; }
  std::size_t size() const { return m_filled; }
  // More was sent than the bridge reads.
  bool overCap() const { return m_filled > kMaxCallBytes; }
  // What was read, up to the cap.
  std::string_view text() const { return {m_data.get(), m_filled > kMaxCallBytes ? kMaxCallBytes : m_filled}; }
  void release() {
    m_data.reset();
    m_capacity = m_filled = 0;
  }

 private:
  void grow() {
    const std::size_t capacity = m_capacity == 0 ? kParseOnLoopBytes : kMaxCallBytes + 1;
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_filled > 0) std::memcpy(larger.get(), m_data.get(), m_filled);
    m_data = std::move(larger);
    m_capacity = capacity;
  }

  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
  std::size_t m_filled = 0;
};

}  // namespace wshell
