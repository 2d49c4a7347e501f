/*
 * Packs many stroke outlines into shared vertex and index arrays for three kinds of geometry: a
 * stencil fan, a cover quad and a ribbon along the edge. build() appends stroke after stroke and
 * cuts the result into runs, each a range in the three index arrays. Within a run no two cover
 * quads meet; a stroke that would break this opens the next run. Indices count from the start of
 * the shared arrays, so each stroke first notes how many vertices are already there.
 */
#include <varkel_plugin_freedraw/fill_buffers.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/spatial/index.hpp>
#include <varkel_plugin_pen_element/stroke_points.hpp>

namespace varkel_plugin_freedraw::fill_buffers {
namespace {

Vec2 normalize(Vec2 v) {
  const float l = std::hypot(v.x, v.y);
  // Coincident points give a zero vector here, not a division by zero.
  return l > 0.0f ? Vec2{v.x / l, v.y / l} : Vec2{0.0f, 0.0f};
}

// Needs at least one point; build() has skipped outlines under three by then.
BoundingBox box_of(std::span<const Vec2> points) {
  BoundingBox box{points.front(), points.front()};
  for (const Vec2 p : points) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  }
  return box;
}

std::uint32_t size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

void append_stroke(FillBuffers& out, const StrokeData& stroke, const BoundingBox& quad, float w) {
  const std::vector<Vec2> p = drawn_outline(stroke.outline, w);
  const std::size_t n = p.size();
  const FreedrawColor c = stroke.color;

  // Stencil fan about the centroid: every edge, the closing one too, with the centre.
  const std::uint32_t e = size32(out.stencil_vertices.size());
  Vec2 centroid{0.0f, 0.0f};
  for (const Vec2 q : p) centroid = {centroid.x + q.x, centroid.y + q.y};
  centroid = {centroid.x / static_cast<float>(n), centroid.y / static_cast<float>(n)};
  out.stencil_vertices.push_back({centroid.x, centroid.y});
  for (const Vec2 q : p) out.stencil_vertices.push_back({q.x, q.y});
  for (std::uint32_t i = 1; i <= n; ++i) {
    // With e = 0 and three points this gives (0,1,2), (0,2,3), (0,3,1): the modulo brings the last
    // edge back to the first rim point.
    out.stencil_indices.insert(out.stencil_indices.end(), {e, e + i, e + 1 + (i % size32(n))});
  }

  // Cover quad.
  const std::uint32_t t = size32(out.cover_vertices.size());
  out.cover_vertices.push_back({quad.min.x, quad.min.y, c});
  out.cover_vertices.push_back({quad.max.x, quad.min.y, c});
  out.cover_vertices.push_back({quad.max.x, quad.max.y, c});
  out.cover_vertices.push_back({quad.min.x, quad.max.y, c});
  out.cover_indices.insert(out.cover_indices.end(), {t, t + 1, t + 2, t, t + 2, t + 3});

  // Ribbon: two vertices a point (one side, the other), two triangles an edge.
  const std::uint32_t b = size32(out.ribbon_vertices.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0, whose previous
    // neighbour is the last point.
    const Vec2 offset = ribbon_offset(p[(i + n - 1) % n], p[i], p[(i + 1) % n], w);
    out.ribbon_vertices.push_back({p[i].x - offset.x, p[i].y - offset.y, c, -1.0f});
    out.ribbon_vertices.push_back({p[i].x + offset.x, p[i].y + offset.y, c, 1.0f});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = (i + 1) % size32(n);
    const auto v = [b](std::uint32_t point, std::uint32_t k) { return b + 2 * point + k; };
    out.ribbon_indices.insert(out.ribbon_indices.end(), {v(i, 0), v(i, 1), v(j, 0), v(j, 0), v(i, 1), v(j, 1)});
  }
}

}  // namespace

// Offsets a point along the mitre of its two edges, further at corners to keep the ribbon's width.
// For edges (1,0) then (0,1) the mitre is (-0.71, 0.71), k is 1.41 and the result (-w, w). k stops
// at 2, so sharp corners do not spike; an edge that doubles straight back cancels the mitre and
// gives zero.
Vec2 ribbon_offset(Vec2 prev, Vec2 p, Vec2 next, float w) {
  const Vec2 d_in = normalize({p.x - prev.x, p.y - prev.y});
  const Vec2 d_out = normalize({next.x - p.x, next.y - p.y});
  const Vec2 m = normalize({-(d_in.y + d_out.y), d_in.x + d_out.x});
  const float k = std::min(1.0f / std::max(std::fabs(d_in.x * m.y - d_in.y * m.x), 0.5f), 2.0f);
  return {m.x * k * w, m.y * k * w};
}

std::vector<Vec2> drawn_outline(std::span<const Vec2> outline, float half_width) {
  std::vector<Vec2> drawn = varkel_plugin_pen_element::stroke_points::simplify_points(outline, half_width / 4.0f);
  // If simplifying leaves no polygon, the full outline is drawn instead.
  if (drawn.size() < 3) return {outline.begin(), outline.end()};
  return drawn;
}

FillBuffers build(std::span<const StrokeData> strokes, float half_width) {
  FillBuffers out;
  // A quad only needs to hold its polygon's pixels; half a pixel more keeps rounding out.
  // Any wider, and strokes packed closer than its margin could no longer share a run.
  const float grow = 0.25f * half_width;
  // The quads of the run being filled: a stroke whose quad meets one of them starts a new run.
  varkel_core::spatial::index::SpatialIndex run_quads;
  std::uint32_t in_run = 0;
  DrawRun run;
  const auto close_run = [&] {
    run.stencil.count = size32(out.stencil_indices.size()) - run.stencil.first;
    run.cover.count = size32(out.cover_indices.size()) - run.cover.first;
    run.ribbon.count = size32(out.ribbon_indices.size()) - run.ribbon.first;
    out.runs.push_back(run);
    run = {{size32(out.stencil_indices.size()), 0}, {size32(out.cover_indices.size()), 0},
           {size32(out.ribbon_indices.size()), 0}};
    run_quads = {};
    in_run = 0;
  };
  for (const StrokeData& stroke : strokes) {
    if (stroke.outline.size() < 3) continue;
    const BoundingBox box = box_of(stroke.outline);
    const BoundingBox quad{{box.min.x - grow, box.min.y - grow}, {box.max.x + grow, box.max.y + grow}};
    // The test comes before appending, so the closed run's counts exclude this stroke.
    if (in_run > 0 && !run_quads.query_aabb(quad.min.x, quad.min.y, quad.max.x, quad.max.y).empty()) close_run();
    append_stroke(out, stroke, quad, half_width);
    // The id is built from the position in the run, which keeps the entries of one index distinct.
    run_quads.insert(varkel_core::entity::EntityId{in_run + 1, 1}, quad);
    ++in_run;
  }
  if (in_run > 0) close_run();
  return out;
}

}  // namespace varkel_plugin_freedraw::fill_buffers
