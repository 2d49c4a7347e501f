/*
 * Converts bytes to lowercase hex, high nibble first, and back.
 */
#pragma once
// Hex text of byte strings, for fixtures and failure messages.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crdt::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Digits must be 0-9 or lowercase a-f: 'c' gives 99 - 97 + 10 = 12.
  auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  // Stopping at the last full pair drops an odd final digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xf]);
  }
  return out;
}

}  // namespace crdt::test
