#pragma once
// Glyph outlines as quadratic curves, in font units with y up, read from FreeType.
#include <array>
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace atlasgen {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

struct Quad {
  Point p0, p1, p2;
};

// One closed contour after another; lines become curves with their midpoint as control
// point, cubics two curves each.
struct Outline {
  std::vector<Quad> curves;
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;  // control box
  float advance = 0.0f;
  [[nodiscard]] bool empty() const { return curves.empty(); }
};

// The glyph of a character in font units (unscaled, unhinted); none when the face lacks it.
[[nodiscard]] bool load_outline(FT_Face face, char32_t c, Outline& out);

// A face and the face that lends it the characters it lacks; none when it borrows nothing.
struct Faces {
  FT_Face face = nullptr;
  FT_Face fallback = nullptr;
  Faces(FT_Face own, FT_Face lender = nullptr) : face(own), fallback(lender) {}  // NOLINT: a face alone borrows nothing
  // The face whose glyph a character is drawn with: the own face when it has one.
  [[nodiscard]] FT_Face for_char(char32_t c) const;
};

}  // namespace atlasgen
