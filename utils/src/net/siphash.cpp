/*
 * Computes the keyed 64-bit SipHash of a byte string, with c rounds for each 8-byte word and d
 * rounds to finish; the words go through State::absorb() in order, the tail last.
 */
#include <varkel_utils/net/siphash.hpp>

#include <bit>
#include <cstddef>

namespace varkel_utils::net::siphash {

namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t m, int c) {
    v3 ^= m;
    for (int i = 0; i < c; ++i) round();
    v0 ^= m;
  }
};

// Builds the value by shifts, so it is the same on machines of either byte order. n may be 0 to 8.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash(std::span<const std::uint8_t> bytes, Key key, int c, int d) {
  State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
          key.k1 ^ 0x7465646279746573ull};
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(bytes.data() + i, 8), c);
  // This word is added even when no bytes are left over. For 11 bytes, whole is 8: the length 0x0b
  // goes into the top byte and the last three bytes into the lowest.
  const std::uint64_t last = (std::uint64_t{bytes.size() & 0xff} << 56) | load_le(bytes.data() + whole, bytes.size() - whole);
  s.absorb(last, c);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace varkel_utils::net::siphash
