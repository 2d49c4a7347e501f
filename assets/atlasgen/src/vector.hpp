#pragma once
#include <filesystem>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "outline.hpp"

namespace atlasgen {

// The curves of one glyph normalised to its control box (0..1, y pointing down), and the
// grid of cells listing the curves near each cell with the inside flag of its centre.
struct GlyphGrid {
  std::uint32_t cells = 0;
  // cells x cells x 16 slots, row by row: the four texels of a cell one after the other.
  std::vector<std::uint8_t> slots;
};

[[nodiscard]] std::vector<Quad> normalised_curves(const Outline& outline);
[[nodiscard]] GlyphGrid build_grid(const std::vector<Quad>& curves);

// atlas_meta.json, curves.bin, glyphs.bin, grid_info.bin and grid.bin in the folder; the grid
// texture `grid_width` texels wide (at least 4 x 32).
void write_vector_atlas(const Faces& faces, const std::vector<char32_t>& chars, const std::filesystem::path& folder,
                        std::uint32_t grid_width = 1024);

}  // namespace atlasgen
