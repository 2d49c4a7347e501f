#pragma once
#include <filesystem>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace atlasgen {

// FreeType's own coverage of each character at a pixel size, for the tests that hold the
// outline renderer's coverage against it: "<folder>/<hex code point>.bin" holding u32 width,
// u32 rows, i32 left and i32 top of the bitmap (pixels from the pen on the baseline, y up),
// then the rows of 8-bit coverage top to bottom. The pen stands a quarter pixel right of and
// above the pixel grid.
void write_coverage_reference(FT_Face face, std::u32string_view text, int pixel_size, const std::filesystem::path& folder);

}  // namespace atlasgen
