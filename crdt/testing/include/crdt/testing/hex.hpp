/*
 * Converts between byte vectors and hex text with Boost. Digits of either case are read and a
 * character that is no hex digit throws; only lower-case digits are written, so literals compared
 * with the output must be lower case.
 */
#pragma once
// Hex text of byte strings, for fixtures and failure messages.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <boost/algorithm/hex.hpp>

namespace crdt::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  boost::algorithm::unhex(hex.begin(), hex.end() - static_cast<std::ptrdiff_t>(hex.size() % 2), std::back_inserter(out));
  return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  boost::algorithm::hex_lower(bytes.begin(), bytes.end(), std::back_inserter(out));
  return out;
}

}  // namespace crdt::test
