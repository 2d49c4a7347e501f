// libFuzzer target for the icon atlas reader: atlases arrive from the service's assets.
#include <cstddef>
#include <cstdint>
#include <span>

#include <varkel_plugin_svg/atlas.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto atlas = varkel_plugin_svg::read_atlas(std::span(data, size));
  if (!atlas) return 0;
  // What reads holds together: every range lies inside its table.
  const std::size_t curves = atlas->curves.size() / 6;
  for (const auto& path : atlas->paths) {
    if (std::size_t{path.curve_start} + path.curve_count > curves) __builtin_trap();
  }
  for (std::size_t g = 0; g < atlas->glyph_names.size(); ++g) {
    if (std::size_t{atlas->glyph_path_ranges[g * 2]} + atlas->glyph_path_ranges[g * 2 + 1] > atlas->paths.size()) {
      __builtin_trap();
    }
    if (!atlas->get_glyph_index(atlas->glyph_names[g])) __builtin_trap();
  }
  return 0;
}
