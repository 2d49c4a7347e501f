#pragma once
// SipHash with both 64-bit keys zero: the hash that names asset cache files.
#include <cstdint>
#include <span>

namespace varkel_utils::net::siphash {

struct Key {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d of the bytes: c compression rounds per block, d finalisation rounds.
[[nodiscard]] std::uint64_t siphash(std::span<const std::uint8_t> bytes, Key key, int c, int d);

[[nodiscard]] inline std::uint64_t siphash13(std::span<const std::uint8_t> bytes, Key key = {}) {
  return siphash(bytes, key, 1, 3);
}

}  // namespace varkel_utils::net::siphash
