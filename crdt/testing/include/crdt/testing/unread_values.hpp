#pragma once
// Values that Yjs reads and the document keeps unread, for tests of documents holding them:
// one nested deeper than crdt::kMaxAnyDepth, and a string that is not UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace crdt::test {

// The number 1 inside `levels` arrays, one in the other.
inline nlohmann::json nested(std::size_t levels) {
  nlohmann::json value = 1;
  for (std::size_t i = 0; i < levels; ++i) value = nlohmann::json::array({std::move(value)});
  return value;
}

// Yjs writes no string that is not UTF-8 (a lone surrogate goes out as U+FFFD): a test has it
// write this marker where one belongs, then garbles the marker's second byte in the update.
inline constexpr std::string_view kGarbledMarker = "~marker~";

// False when the update holds no marker.
inline bool garble_marker(std::vector<std::uint8_t>& update) {
  const auto at = std::search(update.begin(), update.end(), kGarbledMarker.begin(), kGarbledMarker.end());
  if (at == update.end()) return false;
  at[1] = 0xff;  // never part of UTF-8
  return true;
}

}  // namespace crdt::test
