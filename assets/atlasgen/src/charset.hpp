#pragma once
// The characters every text face is generated for: ASCII, Latin-1, Latin Extended-A,
// Cyrillic, general punctuation and the euro, rouble and numero signs. Those a face lacks
// are left out of its atlases.
#include <vector>

namespace atlasgen {

inline std::vector<char32_t> text_charset() {
  std::vector<char32_t> chars;
  auto range = [&](char32_t first, char32_t last) {
    for (char32_t c = first; c <= last; ++c) chars.push_back(c);
  };
  range(0x20, 0x7E);
  range(0xA0, 0xFF);
  range(0x100, 0x17F);
  range(0x400, 0x45F);
  range(0x2010, 0x2027);
  range(0x2030, 0x203A);
  chars.insert(chars.end(), {0x20AC, 0x20BD, 0x2116});
  return chars;
}

}  // namespace atlasgen
