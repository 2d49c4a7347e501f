/*
 * Converts between byte offsets in UTF-8 text and UTF-16 offsets, either in one string or inside a
 * numbered block of rich content. It tells lead bytes from continuation bytes and decodes nothing,
 * so the text must be valid UTF-8. Offsets past the end are clamped to it.
 */
#include <varkel_plugin_text/positions.hpp>

#include <algorithm>

namespace varkel_plugin_text::positions {

namespace {

bool continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// UTF-16 units of the character whose lead byte is given: two above U+FFFF (four bytes).
std::size_t units_of_lead(char lead) { return (static_cast<unsigned char>(lead) & 0xF8) == 0xF0 ? 2 : 1; }

}  // namespace

std::size_t floor_char_boundary(std::string_view text, std::size_t b) {
  b = std::min(b, text.size());
  while (b > 0 && b < text.size() && continuation_byte(text[b])) --b;
  return b;
}

// In "a", a four-byte character, "b", offset 3 gives byte 5, while offset 2 falls inside the pair
// and gives byte 1.
std::size_t byte_for_utf16(std::string_view text, std::size_t u) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuation_byte(text[i])) continue;
    if (count >= u) return i;
    count += units_of_lead(text[i]);
    // u inside this character's surrogate pair: its start.
    if (count > u) return i;
  }
  return text.size();
}

std::size_t utf16_offset(std::string_view text, std::size_t b) {
  b = floor_char_boundary(text, b);
  std::size_t count = 0;
  for (std::size_t i = 0; i < b; ++i) {
    if (!continuation_byte(text[i])) count += units_of_lead(text[i]);
  }
  return count;
}

std::size_t plain_byte(const RichContent& content, std::size_t k, std::size_t u) {
  const std::string plain = content.to_plain_text();
  const auto extents = content.text_extents();
  // A block number past the last gives the end of the whole text; an offset past a block stops at
  // that block's end.
  if (k >= extents.size()) return plain.size();
  const auto& extent = extents[k];
  return extent.start + byte_for_utf16(std::string_view(plain).substr(extent.start, extent.end - extent.start), u);
}

TextPoint local_point(const RichContent& content, std::size_t b) {
  const std::string plain = content.to_plain_text();
  const auto extents = content.text_extents();
  if (extents.empty()) return {0, 0, true};
  const auto block_text = [&](const text_box::TextExtent& e) {
    return std::string_view(plain).substr(e.start, e.end - e.start);
  };
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const auto& e = extents[k];
    // The first block that ends at or after b takes it. With blocks [0,3) and [4,7), byte 3 is the
    // end of block 0 and byte 4 the start of block 1.
    if (e.end < b) continue;
    const std::size_t units = b > e.start ? utf16_offset(block_text(e), b - e.start) : 0;
    return {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(units), true};
  }
  const auto& last = extents.back();
  return {static_cast<std::uint32_t>(extents.size() - 1),
          static_cast<std::uint32_t>(utf16_offset(block_text(last), last.end - last.start)), true};
}

}  // namespace varkel_plugin_text::positions
