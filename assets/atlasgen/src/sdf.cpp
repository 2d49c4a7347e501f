/*
 * Renders a list of characters into one grey signed-distance texture and writes a JavaScript
 * module saying where each glyph lies in it. The glyphs are rendered and copied first, because the
 * shared row height is known only once each bitmap is measured; then cells are placed, pixels
 * copied in and the description written. `glyphs` and `places` run in parallel by index through
 * these passes. The line metrics come from the main face, even where a glyph was drawn from
 * another.
 */
#include "sdf.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "output.hpp"

namespace atlasgen {

namespace {

constexpr int kPixelSize = 48;
constexpr int kSpread = 6;
constexpr std::uint32_t kTextureWidth = 1024;

struct Rendered {
  char32_t c = 0;
  int left = 0;  // bitmap left of the pen, spread included
  int top = 0;   // bitmap top above the baseline, spread included
  std::uint32_t width = 0, rows = 0;
  std::vector<std::uint8_t> pixels{};
  float advance = 0.0f;
};

// FreeType's 26.6 fixed point counts 64ths of a pixel, so 96 becomes 1.5.
float px(FT_Pos value_26_6) { return static_cast<float>(value_26_6) / 64.0f; }

// A character as the description's table writes its key.
std::string key_of(char32_t c) {
  if (c < 0x80 && c != '"' && c != '\\') return std::string(1, static_cast<char>(c));
  return fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
}

std::string number(float value) { return fmt::format("{}", value); }

}  // namespace

void write_sdf_atlas(FT_Library library, const Faces& faces, const std::vector<char32_t>& chars,
                     const std::filesystem::path& folder, const std::string& stem) {
  FT_Int spread = kSpread;
  // The renderer's spread must equal kSpread, since the code below subtracts kSpread from the
  // bitmap's bounds to get back to the glyph's own edges.
  FT_Property_Set(library, "sdf", "spread", &spread);
  FT_Face face = faces.face;
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  if (faces.fallback != nullptr) FT_Set_Pixel_Sizes(faces.fallback, 0, kPixelSize);
  std::vector<Rendered> glyphs;
  for (char32_t c : chars) {
    FT_Face source = faces.for_char(c);
    const FT_UInt index = FT_Get_Char_Index(source, c);
    // Index 0 is the font's missing-glyph box; such a character is left out of the atlas rather
    // than drawn as that box.
    if (index == 0 || FT_Load_Glyph(source, index, FT_LOAD_NO_HINTING) != 0) continue;
    const FT_GlyphSlot slot = source->glyph;
    Rendered r{.c = c, .advance = px(slot->advance.x)};
    // A character without contours, such as a space, keeps its advance and gets a bitmap of zero
    // size, so it still has an entry in the table.
    if (slot->outline.n_contours > 0 && FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0) {
      const FT_Bitmap& bitmap = slot->bitmap;
      r.left = slot->bitmap_left;
      r.top = slot->bitmap_top;
      r.width = bitmap.width;
      r.rows = bitmap.rows;
      for (std::uint32_t y = 0; y < bitmap.rows; ++y) {
        // Rows are stepped by pitch, which may differ from the width. They are copied out because
        // the next load into the same face reuses the slot.
        const auto* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        r.pixels.insert(r.pixels.end(), row, row + bitmap.width);
      }
    }
    glyphs.push_back(std::move(r));
  }

  // Ascent and descent hold every glyph, so that no cell clips one.
  float ascent = std::ceil(px(face->size->metrics.ascender));
  float descent = std::ceil(-px(face->size->metrics.descender));
  for (const Rendered& r : glyphs) {
    if (r.rows == 0) continue;
    // `top` includes the spread, so it is taken off again: a top of 52 means the glyph itself
    // reaches 46 above the baseline.
    ascent = std::max(ascent, static_cast<float>(r.top - kSpread));
    descent = std::max(descent, static_cast<float>(static_cast<int>(r.rows) - r.top - kSpread));
  }
  const auto row_height = static_cast<std::uint32_t>(ascent + descent + 2 * kSpread);

  // Shelves of one row height, left to right.
  struct Placed {
    std::uint32_t x = 0, y = 0;
  };
  std::vector<Placed> places(glyphs.size());
  std::uint32_t x = 0, y = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // A glyph that would cross the right edge starts a new shelf. The extra column added after
    // each glyph keeps neighbours from touching.
    if (x + glyphs[i].width > kTextureWidth) x = 0, y += row_height;
    places[i] = {x, y};
    x += glyphs[i].width + 1;
  }
  const std::uint32_t height = y + row_height;
  std::vector<std::uint8_t> texture(std::size_t{kTextureWidth} * height, 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Rendered& r = glyphs[i];
    // The glyph's top row lies (iy + ascent - top) below its cell's top.
    const auto offset = static_cast<std::uint32_t>(kSpread + static_cast<int>(ascent) - r.top);
    for (std::uint32_t row = 0; row < r.rows; ++row) {
      std::copy_n(r.pixels.begin() + static_cast<std::ptrdiff_t>(row * r.width), r.width,
                  texture.begin() + static_cast<std::ptrdiff_t>((places[i].y + offset + row) * kTextureWidth + places[i].x));
    }
  }

  // Turns font units into pixels at 48 px: with 2048 units per em, -150 becomes about -3.5.
  const float scale = static_cast<float>(kPixelSize) / static_cast<float>(face->units_per_EM);
  float cap_height = 0.0f;
  if (FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING) == 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    cap_height = px(box.yMax);
  }
  float x_height = 0.0f;
  if (FT_Load_Char(face, 'x', FT_LOAD_NO_HINTING) == 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    x_height = px(box.yMax);
  }
  float space_advance = 0.0f;
  for (const Rendered& r : glyphs) {
    if (r.c == U' ') space_advance = r.advance;
  }
  const float underline_position = static_cast<float>(face->underline_position) * scale;
  const float underline_thickness = static_cast<float>(face->underline_thickness) * scale;
  // These proportions of the cap height stand only when the font has no OS/2 table.
  float strikeout_position = 0.35f * cap_height;
  float strikeout_thickness = 0.05f * cap_height;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    strikeout_position = static_cast<float>(os2->yStrikeoutPosition) * scale;
    strikeout_thickness = static_cast<float>(os2->yStrikeoutSize) * scale;
  }

  std::string js = "export default {\n";
  auto line = [&](std::string_view key, float value) { js += fmt::format("  {}: {},\n", key, number(value)); };
  line("ix", kSpread);
  line("iy", kSpread);
  line("row_height", static_cast<float>(row_height));
  line("aspect", 1.0f);
  line("ascent", ascent);
  line("descent", descent);
  // The descender is negative, so adding it subtracts the depth; a font whose height is less than
  // ascender plus depth gets 0.
  line("line_gap", std::max(0.0f, px(face->size->metrics.height) - px(face->size->metrics.ascender) +
                                      px(face->size->metrics.descender)));
  line("cap_height", cap_height);
  line("x_height", x_height);
  line("space_advance", space_advance);
  line("underline_position", underline_position);
  line("underline_thickness", underline_thickness);
  line("strikeout_position", strikeout_position);
  line("strikeout_thickness", strikeout_thickness);
  js += "  chars: {\n";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Rendered& r = glyphs[i];
    // The rectangle runs from corner to corner over the full row height, not just the bitmap's
    // rows, so that one baseline offset fits all cells. Adding the spread to `left` gives the
    // bearing of the glyph without its distance border.
    js += fmt::format("    \"{}\": {{ codepoint: {}, rect: [{}, {}, {}, {}], bearing_x: {}, advance_x: {}, flags: 0 }},\n",
                      key_of(r.c), static_cast<std::uint32_t>(r.c), places[i].x, places[i].y,
                      places[i].x + r.width, places[i].y + row_height, r.left + kSpread, number(r.advance));
  }
  js += "  },\n};\n";
  write_text(folder / (stem + ".js"), js);
  const auto png = encode_grey_png(texture, kTextureWidth, height);
  write_file(folder / (stem + ".png"), png);
}

}  // namespace atlasgen
