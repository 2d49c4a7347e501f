/*
 * Turns a FreeType glyph into quadratic curves with their control box and advance, and picks the
 * face that supplies a character. load_outline hands FreeType four callbacks that share a Builder;
 * each appends curves from the current point and moves it on, so a contour has to open with
 * move_to.
 */
#include "outline.hpp"

#include <algorithm>

#include FT_OUTLINE_H

namespace atlasgen {

namespace {

struct Builder {
  std::vector<Quad>* curves;
  Point at;
};

Point point_of(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }
Point mid(Point a, Point b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

int move_to(const FT_Vector* to, void* user) {
  static_cast<Builder*>(user)->at = point_of(to);
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  const Point end = point_of(to);
  // FreeType closes each contour with a line to its start; when the pen is already there, the line
  // has no length and is dropped.
  if (end.x != b->at.x || end.y != b->at.y) b->curves->push_back({b->at, mid(b->at, end), end});
  b->at = end;
  return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  const Point end = point_of(to);
  b->curves->push_back({b->at, point_of(control), end});
  b->at = end;
  return 0;
}

// Two quadratics, split at t = 0.5, each with the control point where the cubic's end
// tangents meet in the midpoint approximation.
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  const Point p0 = b->at, p1 = point_of(c1), p2 = point_of(c2), p3 = point_of(to);
  const Point p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
  const Point p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
  // Per axis (3(ca + cb) - a - d) / 4: for 0, 2, 4, 6 it gives 3, the middle of a straight run.
  auto control = [](Point a, Point ca, Point cb, Point d) {
    return Point{(3.0f * (ca.x + cb.x) - a.x - d.x) * 0.25f, (3.0f * (ca.y + cb.y) - a.y - d.y) * 0.25f};
  };
  b->curves->push_back({p0, control(p0, p01, p012, m), m});
  b->curves->push_back({m, control(m, p123, p23, p3), p3});
  b->at = p3;
  return 0;
}

}  // namespace

FT_Face Faces::for_char(char32_t c) const {
  // The own face is kept when neither has the character, so load_outline then reports it missing.
  if (fallback != nullptr && FT_Get_Char_Index(face, c) == 0 && FT_Get_Char_Index(fallback, c) != 0) return fallback;
  return face;
}

bool load_outline(FT_Face face, char32_t c, Outline& out) {
  // Callers reuse one Outline, so the last glyph's curves must go first.
  out = Outline{};
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  out.advance = static_cast<float>(face->glyph->advance.x);
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  Builder builder{&out.curves, {}};
  const FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder);
  // A blank such as the space succeeds with its advance and no curves.
  if (out.curves.empty()) return true;
  // Starting from a real point keeps the origin out of the box unless the glyph reaches it.
  out.min_x = out.max_x = out.curves[0].p0.x;
  out.min_y = out.max_y = out.curves[0].p0.y;
  for (const Quad& q : out.curves) {
    for (const Point& p : {q.p0, q.p1, q.p2}) {
      out.min_x = std::min(out.min_x, p.x), out.max_x = std::max(out.max_x, p.x);
      out.min_y = std::min(out.min_y, p.y), out.max_y = std::max(out.max_y, p.y);
    }
  }
  return true;
}

}  // namespace atlasgen
