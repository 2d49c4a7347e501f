/*
 * Renders each character with FreeType and writes its coverage to a file named by hex code point:
 * width, rows, left and top as 32-bit words, then the pixels row by row.
 */
#include "reference.hpp"

#include <fmt/format.h>

#include "output.hpp"

namespace atlasgen {

void write_coverage_reference(FT_Face face, std::u32string_view text, int pixel_size, const std::filesystem::path& folder) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
  // The pen a quarter pixel off the grid (26.6 fixed point), as the tests expect.
  FT_Vector pen{16, 16};
  FT_Set_Transform(face, nullptr, &pen);
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) die("no glyph for a reference character");
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    LeWriter out;
    out.u32(bitmap.width);
    out.u32(bitmap.rows);
    out.u32(static_cast<std::uint32_t>(face->glyph->bitmap_left));
    out.u32(static_cast<std::uint32_t>(face->glyph->bitmap_top));
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      // Rows lie `pitch` bytes apart, which may exceed the width, so only the pixels are copied.
      const auto* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      out.bytes.insert(out.bytes.end(), row, row + bitmap.width);
    }
    write_file(folder / fmt::format("{:x}.bin", static_cast<std::uint32_t>(c)), out.bytes);
  }
  // The transform stays with the face, so it is cleared for later users.
  FT_Set_Transform(face, nullptr, nullptr);
}

}  // namespace atlasgen
