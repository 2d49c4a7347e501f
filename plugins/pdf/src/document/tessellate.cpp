#include <varkel_plugin_pdf/document/tessellate.hpp>

#include <cmath>

#include <varkel_plugin_pdf/document/path.hpp>

#include "document/glu_tess.hpp"
#include "document/numbers.hpp"

namespace varkel_plugin_pdf::document::path {

namespace {

constexpr float kVisible = 1.0F / 255.0F;
constexpr float kTolerance = 0.4F;
constexpr double kMiterLimit = 4.0;

// Makes the page's vertices of one paint: positions through the whole matrix, offsets
// through its linear part only.
struct MeshCtor {
  transform::Affine matrix;
  std::array<float, 4> color;

  [[nodiscard]] DocMeshVertex make(Vec2 position, double ox, double oy) const {
    const auto p = transform::affine_apply(matrix, {position.x, position.y});
    return {color,
            {numbers::narrow(p.x), numbers::narrow(p.y)},
            {numbers::narrow(matrix.a * ox + matrix.c * oy), numbers::narrow(matrix.b * ox + matrix.d * oy)}};
  }
};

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
bool emit_thin_rectangle(const std::vector<Seg>& segments, const MeshCtor& ctor, std::vector<DocMeshVertex>& out) {
  std::vector<Vec2> points;
  for (const Seg& seg : segments) {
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
  if (!(std::min(w, h) > 0.0F && std::min(w, h) < 2.0F)) return false;
  const float tau = std::max(0.02F * std::max(w, h), 0.05F);
  for (const Vec2 p : points) {
    const bool on_side = std::abs(p.x - min_x) < tau || std::abs(p.x - max_x) < tau;
    const bool on_end = std::abs(p.y - min_y) < tau || std::abs(p.y - max_y) < tau;
    if (!on_side || !on_end) return false;
  }
  Vec2 a, b;
  double kx = 0, ky = 0;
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
  out.push_back(ctor.make(a, kx, ky));
  out.push_back(ctor.make(b, kx, ky));
  out.push_back(ctor.make(b, -kx, -ky));
  out.push_back(ctor.make(a, kx, ky));
  out.push_back(ctor.make(b, -kx, -ky));
  out.push_back(ctor.make(a, -kx, -ky));
  return true;
}

// Butt caps, miter joins, bevels past the limit: one quad per segment, wedges at the joins.
void stroke_polyline(const Polyline& line, double half_width, const MeshCtor& ctor, std::vector<DocMeshVertex>& out) {
  std::vector<Vec2> points;
  for (const Vec2 p : line.points) {
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  if (line.closed && points.size() > 1 && points.front() == points.back()) points.pop_back();
  if (points.size() < 2) return;
  const std::size_t n = points.size();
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
    out.push_back(ctor.make(p, kx, ky));
    out.push_back(ctor.make(q, kx, ky));
    out.push_back(ctor.make(q, -kx, -ky));
    out.push_back(ctor.make(p, kx, ky));
    out.push_back(ctor.make(q, -kx, -ky));
    out.push_back(ctor.make(p, -kx, -ky));
  }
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
    out.push_back(ctor.make(p, 0, 0));
    out.push_back(ctor.make(p, ax, ay));
    out.push_back(ctor.make(p, bx, by));
    const double ratio_sq = 2.0 / (1.0 + dot);  // (miter length / width)²
    if (dot > -1.0 && ratio_sq <= kMiterLimit * kMiterLimit) {
      const double scale = side * half_width / (1.0 + dot);
      out.push_back(ctor.make(p, ax, ay));
      out.push_back(ctor.make(p, (n0[0] + n1[0]) * scale, (n0[1] + n1[1]) * scale));
      out.push_back(ctor.make(p, bx, by));
    }
  }
}

}  // namespace

std::vector<DocMeshVertex> tessellate_paint(std::string_view d, const transform::Affine& matrix, const FillPaint& fill,
                                            const StrokePaint& stroke) {
  const auto segments = parse_segments(d);
  std::vector<DocMeshVertex> out;
  if (segments.empty() || !mapped_points_finite(segments, matrix)) return out;
  out.reserve(512);
  const TessPath path = build_tess_path(segments);
  if (fill.present && fill.a >= kVisible) {
    const MeshCtor ctor{matrix, {fill.r, fill.g, fill.b, fill.a}};
    if (!emit_thin_rectangle(segments, ctor, out)) {
      if (const auto triangles = glu_tess::triangulate(flatten(path, kTolerance), FillRule::EvenOdd)) {
        for (const Vec2 p : *triangles) out.push_back(ctor.make(p, 0, 0));
      }
    }
  }
  if (stroke.present && stroke.a >= kVisible && stroke.width > 0 && std::isfinite(stroke.width)) {
    const MeshCtor ctor{matrix, {stroke.r, stroke.g, stroke.b, stroke.a}};
    for (const Polyline& line : flatten(path, kTolerance)) stroke_polyline(line, stroke.width / 2.0, ctor, out);
  }
  return out;
}

}  // namespace varkel_plugin_pdf::document::path
