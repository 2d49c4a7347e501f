#pragma once
// The characters every text face is generated for: ASCII, Latin-1, Latin Extended-A,
// Cyrillic, general punctuation and the euro, rouble and numero signs. Those a face lacks
// are left out of its atlases.
#include <utility>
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

// Characters that the board's own texts hold beyond the text charset: the flip button's
// turn arrow. A face that lacks one takes it from its fallback face.
inline std::vector<char32_t> board_symbols() { return {0x21BB}; }

// Further letters for the benchmark's atlas of twice the glyphs: Latin Extended-B, IPA,
// Greek, Cyrillic Supplement and Latin Extended Additional.
inline std::vector<char32_t> extra_charset() {
  std::vector<char32_t> chars;
  for (auto [first, last] : {std::pair<char32_t, char32_t>{0x180, 0x24F}, {0x250, 0x2AF}, {0x370, 0x3FF},
                             {0x460, 0x52F}, {0x1E00, 0x1EFF}}) {
    for (char32_t c = first; c <= last; ++c) chars.push_back(c);
  }
  return chars;
}

}  // namespace atlasgen
