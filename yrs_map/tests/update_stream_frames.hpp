#pragma once
// Frames of the service's update stream, built the way the service writes them: a
// big-endian length, then the envelope (version, seq, word, id length, update length, id,
// update).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varkel_core::yrs_map::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_be(Bytes& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A frame around a body built from its fields; `extra` pads the body past its declared size.
inline Bytes frame(std::uint8_t version, std::uint64_t seq, std::uint32_t word, const std::string& id,
                   const Bytes& update, std::size_t extra = 0) {
  Bytes body{version};
  put_be(body, seq, 8);
  put_be(body, word, 4);
  put_be(body, id.size(), 4);
  put_be(body, update.size(), 4);
  body.insert(body.end(), id.begin(), id.end());
  body.insert(body.end(), update.begin(), update.end());
  body.resize(body.size() + extra);
  Bytes out;
  put_be(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace varkel_core::yrs_map::test
