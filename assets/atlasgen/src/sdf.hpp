#pragma once
#include <filesystem>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "outline.hpp"

namespace atlasgen {

// "<folder>/<stem>.js" and "<folder>/<stem>.png": FreeType's signed-distance rendering at
// 48 px with a spread of 6 px, inside above 128, glyph cells of one row height whose
// baseline lies (iy + ascent) below their top.
void write_sdf_atlas(FT_Library library, const Faces& faces, const std::vector<char32_t>& chars,
                     const std::filesystem::path& folder, const std::string& stem);

}  // namespace atlasgen
