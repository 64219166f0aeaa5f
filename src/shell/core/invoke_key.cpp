// The invoke key: made once per run, compared here alone.
#include "shell/core/invoke_key.h"

#include <array>
#include <cstdint>
#include <random>

#include "shell/core/fatal.h"

namespace wshell {

std::string generateInvokeKey() {
  try {
    // The system's CSPRNG, named explicitly rather than left to the library's
    // default source: the kernel's on Linux, RtlGenRandom (behind rand_s) on Windows.
#ifdef _WIN32
    std::random_device source("rand_s");
#else
    std::random_device source("/dev/urandom");
#endif
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string key;
    key.reserve(64);
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t word = source();
      for (int shift = 28; shift >= 0; shift -= 4) key.push_back(kHex[(word >> shift) & 0xfu]);
    }
    return key;
  } catch (const std::exception& error) {
    throw FatalError(std::string("cannot create the bridge's invoke key: ") + error.what());
  }
}

bool constantTimeEquals(std::string_view a, std::string_view b) noexcept {
  // Every byte of `a` is visited whatever the contents, so the time tells
  // nothing about how much of a guess was right.
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned char other = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ other);
  }
  return difference == 0;
}

}  // namespace wshell
