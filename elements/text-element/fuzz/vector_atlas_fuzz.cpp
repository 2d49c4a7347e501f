// libFuzzer target for the vector atlas reader. The input frames the five files: four u32
// lengths (metadata, curves, glyphs, grid records), then the files, the grid taking the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace va = varkel_plugin_text_element::vector_atlas;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  std::span<const std::uint8_t> parts[5];
  if (input.size() < 16) return 0;
  std::size_t at = 16;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t length = input[i * 4] | input[i * 4 + 1] << 8 | input[i * 4 + 2] << 16 |
                               static_cast<std::size_t>(input[i * 4 + 3]) << 24;
    if (length > input.size() - at) return 0;
    parts[i] = input.subspan(at, length);
    at += length;
  }
  parts[4] = input.subspan(at);
  auto meta = va::parse_meta(std::string_view(reinterpret_cast<const char*>(parts[0].data()), parts[0].size()));
  if (!meta) return 0;
  const auto atlas = va::read_atlas(std::move(*meta), {parts[1], parts[2], parts[3], parts[4]});
  if (!atlas) return 0;
  // A glyph that is drawn lies inside the tables the renderer indexes.
  for (const auto& [c, index] : atlas->char_to_index) {
    const auto glyph = atlas->glyph_of(c);
    if (!glyph) continue;
    const auto& record = atlas->glyphs[*glyph];
    if (std::size_t{record[0]} + record[1] > atlas->curves.size() / 6) __builtin_trap();
  }
  return 0;
}
