/*
 * Turns path text into coloured triangles for fills and strokes. A PathMesh parses its text once,
 * then builds the fill and the stroke in path units when each is first needed; later paints reuse
 * them and only apply matrix, colour and width. A fill is either a thin rectangle given as a
 * centre line with offsets, or a flattened path that is triangulated if it keeps within the
 * budgets. Painting may write the stored meshes, so calls on one object must not run at the same
 * time.
 */
#include <varkel_plugin_pdf/document/tessellate.hpp>

#include <cmath>

#include <varkel_plugin_pdf/document/path.hpp>
#include <varkel_renderer/budgets.hpp>

#include "document/crossings.hpp"
#include "document/glu_tess.hpp"
#include "document/numbers.hpp"

namespace varkel_plugin_pdf::document::path {

namespace {

constexpr float kVisible = 1.0F / 255.0F;
// In path units, before the matrix is applied, so a matrix that scales by 10 also scales the
// permitted gap, from 0.4 to 4.
constexpr float kTolerance = 0.4F;
constexpr double kMiterLimit = 4.0;

// Makes the page's vertices of one paint: positions through the whole matrix, offsets
// through its linear part only, scaled by `offset_scale` (a stroke's half-width).
struct MeshCtor {
  transform::Affine matrix;
  std::array<float, 4> color;

  [[nodiscard]] DocMeshVertex make(Vec2 position, double ox, double oy) const {
    const auto p = transform::affine_apply(matrix, {position.x, position.y});
    return {color,
            {numbers::narrow(p.x), numbers::narrow(p.y)},
            {numbers::narrow(matrix.a * ox + matrix.c * oy), numbers::narrow(matrix.b * ox + matrix.d * oy)}};
  }

  void place(const std::vector<LocalVertex>& local, double offset_scale, std::vector<DocMeshVertex>& out) const {
    for (const LocalVertex& v : local) out.push_back(make(v.position, v.ox * offset_scale, v.oy * offset_scale));
  }
};

// Tests the values after narrowing, because a finite double can still become infinite as a float.
// One bad point rejects the whole path.
bool mapped_points_finite(const std::vector<Seg>& segments, const transform::Affine& matrix) {
  for (const Seg& seg : segments) {
    const int count = seg.kind == Seg::Kind::Close ? 0
                      : seg.kind == Seg::Kind::Quad ? 2
                      : seg.kind == Seg::Kind::Cubic ? 3
                                                     : 1;
    for (int i = 0; i < count; ++i) {
      const auto p = transform::affine_apply(matrix, {seg.p[static_cast<std::size_t>(i)].x,
                                                      seg.p[static_cast<std::size_t>(i)].y});
      if (!std::isfinite(numbers::narrow(p.x)) || !std::isfinite(numbers::narrow(p.y))) return false;
    }
  }
  return true;
}

// A filled rectangle thinner than 2 units, drawn as its centre line and half-thickness.
bool emit_thin_rectangle(const std::vector<Seg>& segments, std::vector<LocalVertex>& out) {
  std::vector<Vec2> points;
  for (const Seg& seg : segments) {
    // Leaving with false must not touch `out`, since the caller then fills the same vector with
    // triangles.
    if (seg.kind == Seg::Kind::Quad || seg.kind == Seg::Kind::Cubic) return false;
    if (seg.kind != Seg::Kind::Close) points.push_back(seg.p[0]);
  }
  if (points.size() < 4) return false;
  float min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
  for (const Vec2 p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const float w = max_x - min_x, h = max_y - min_y;
  // The negated test also turns away NaN. A box with no thickness is left to the ordinary fill.
  if (!(std::min(w, h) > 0.0F && std::min(w, h) < 2.0F)) return false;
  // How far a point may lie from a corner: 2% of the longer side but at least 0.05, so 0.2 for a
  // 10 by 1 box.
  const float tau = std::max(0.02F * std::max(w, h), 0.05F);
  for (const Vec2 p : points) {
    const bool on_side = std::abs(p.x - min_x) < tau || std::abs(p.x - max_x) < tau;
    const bool on_end = std::abs(p.y - min_y) < tau || std::abs(p.y - max_y) < tau;
    if (!on_side || !on_end) return false;
  }
  Vec2 a, b;
  double kx = 0, ky = 0;
  // The centre line runs along the longer side. A box from (0,0) to (100,1) becomes the line y =
  // 0.5 from x = 0 to 100, with offsets of 0.5 up and down.
  if (w >= h) {
    const float m = (min_y + max_y) / 2;
    a = {min_x, m};
    b = {max_x, m};
    ky = h / 2.0;
  } else {
    const float m = (min_x + max_x) / 2;
    a = {m, min_y};
    b = {m, max_y};
    kx = w / 2.0;
  }
  out.insert(out.end(), {{a, kx, ky}, {b, kx, ky}, {b, -kx, -ky}, {a, kx, ky}, {b, -kx, -ky}, {a, -kx, -ky}});
  return true;
}

// Butt caps, miter joins, bevels past the limit: one quad per segment, wedges at the joins.
// Offsets are for a half-width of 1.
void stroke_polyline(const Polyline& line, std::vector<LocalVertex>& out) {
  constexpr double half_width = 1.0;
  std::vector<Vec2> points;
  for (const Vec2 p : line.points) {
    // Repeated points are removed because a segment of length zero would divide by zero when its
    // normal is worked out. The same goes for a closed line that repeats its first point at the
    // end.
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  if (line.closed && points.size() > 1 && points.front() == points.back()) points.pop_back();
  if (points.size() < 2) return;
  const std::size_t n = points.size();
  // A closed line has one more segment, from the last point back to the first.
  const std::size_t segment_count = line.closed ? n : n - 1;
  // Unit normals of each segment.
  std::vector<std::array<double, 2>> normals(segment_count);
  for (std::size_t i = 0; i < segment_count; ++i) {
    const Vec2 p = points[i], q = points[(i + 1) % n];
    const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    normals[i] = {-dy / len, dx / len};
  }
  for (std::size_t i = 0; i < segment_count; ++i) {
    const Vec2 p = points[i], q = points[(i + 1) % n];
    const double kx = normals[i][0] * half_width, ky = normals[i][1] * half_width;
    out.insert(out.end(), {{p, kx, ky}, {q, kx, ky}, {q, -kx, -ky}, {p, kx, ky}, {q, -kx, -ky}, {p, -kx, -ky}});
  }
  // An open line has no join at its two ends, which leaves them butt. A closed one has a join at
  // every point, and the join at point 0 takes its incoming normal from the last segment.
  const std::size_t first_join = line.closed ? 0 : 1;
  for (std::size_t j = first_join; j < n - (line.closed ? 0 : 1); ++j) {
    const auto& n0 = normals[(j + segment_count - 1) % segment_count];
    const auto& n1 = normals[j % segment_count];
    const double cross = n0[0] * n1[1] - n0[1] * n1[0];
    const double dot = n0[0] * n1[0] + n0[1] * n1[1];
    if (std::abs(cross) < 1e-9 && dot > 0) continue;  // straight on
    const double side = cross > 0 ? -1.0 : 1.0;           // the outer side of the turn
    const Vec2 p = points[j];
    const double ax = side * n0[0] * half_width, ay = side * n0[1] * half_width;
    const double bx = side * n1[0] * half_width, by = side * n1[1] * half_width;
    // This triangle fills the wedge on the outer side of the turn and is the whole join when the
    // miter is too long.
    out.insert(out.end(), {{p, 0, 0}, {p, ax, ay}, {p, bx, by}});
    const double ratio_sq = 2.0 / (1.0 + dot);  // (miter length / width)²
    // At a right angle `dot` is 0 and the ratio 2, well under 16; the miter gives way to the bevel
    // once `dot` falls below -0.875. The first test keeps out a full reversal, and a `dot` rounded
    // to just below -1, where the ratio would be negative and pass.
    if (dot > -1.0 && ratio_sq <= kMiterLimit * kMiterLimit) {
      // The tip lies along the sum of both normals. Turning from +x to +y, they are (0,1) and
      // (-1,0) and the side is -1, so the tip is at (1,-1).
      const double scale = side * half_width / (1.0 + dot);
      out.insert(out.end(), {{p, ax, ay}, {p, (n0[0] + n1[0]) * scale, (n0[1] + n1[1]) * scale}, {p, bx, by}});
    }
  }
}

}  // namespace

PathMesh::PathMesh(std::string_view d) : segments_(parse_segments(d)) {}

std::vector<DocMeshVertex> PathMesh::paint(const transform::Affine& matrix, const FillPaint& fill,
                                           const StrokePaint& stroke) {
  std::vector<DocMeshVertex> out;
  if (segments_.empty() || !mapped_points_finite(segments_, matrix)) return out;
  out.reserve(512);
  if (fill.present && fill.a >= kVisible) {
    if (!fill_) {
      // Set before the work starts, so a fill that comes out empty or over budget is remembered
      // and not tried again.
      fill_.emplace();
      if (!emit_thin_rectangle(segments_, *fill_)) {
        namespace budgets = varkel_renderer::budgets;
        const auto flat = flatten(build_tess_path(segments_), kTolerance);
        // Measured before triangulating, so a path over the budgets never reaches the tessellator.
        // Only the fill is left out; the stroke is still drawn.
        fill_left_out_ = !crossings::within(
            flat, {budgets::kPathFillEdges, budgets::kPathFillCrossings, budgets::kPathCrossingTests});
        if (const auto triangles = fill_left_out_ ? std::nullopt : glu_tess::triangulate(flat, FillRule::EvenOdd)) {
          for (const Vec2 p : *triangles) fill_->push_back({p, 0, 0});
        }
      }
    }
    MeshCtor{matrix, {fill.r, fill.g, fill.b, fill.a}}.place(*fill_, 1.0, out);
  }
  // A NaN width fails the comparison with 0, and an infinite one is caught by the last test.
  if (stroke.present && stroke.a >= kVisible && stroke.width > 0 && std::isfinite(stroke.width)) {
    if (!stroke_) {
      stroke_.emplace();
      for (const Polyline& line : flatten(build_tess_path(segments_), kTolerance)) stroke_polyline(line, *stroke_);
    }
    // The stored stroke has a half-width of 1, so a width of 3 scales its offsets by 1.5 and no
    // rebuild is needed.
    MeshCtor{matrix, {stroke.r, stroke.g, stroke.b, stroke.a}}.place(*stroke_, stroke.width / 2.0, out);
  }
  return out;
}

std::vector<DocMeshVertex> tessellate_paint(std::string_view d, const transform::Affine& matrix, const FillPaint& fill,
                                            const StrokePaint& stroke) {
  return PathMesh(d).paint(matrix, fill, stroke);
}

}  // namespace varkel_plugin_pdf::document::path
