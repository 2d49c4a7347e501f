/*
 * Places a text run's local box in the world and answers bounds, hit, pivot and selection queries
 * from it. Each query first scales and moves the local box through the same helper, so they agree
 * on where the unrotated run lies. Rotation is then applied about the centre of that placed box,
 * not about the transform's position.
 */
#include <varkel_plugin_text_element/bounds.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace varkel_plugin_text_element::bounds {

// Without the non-uniform flag the y scale drives both axes and x is ignored: a scale of (3, 2)
// acts as (2, 2).
Vec2 renderer_scale(const Transform& transform, bool preserve_non_uniform) {
  return preserve_non_uniform ? transform.scale : Vec2{transform.scale.y, transform.scale.y};
}

BoundingBox TextBoundsProvider::placed_box(const Transform& transform, const BoundingBox& local) const {
  const Vec2 s = renderer_scale(transform, preserve_non_uniform_);
  const Vec2 p = transform.position;
  return {{local.min.x * s.x + p.x, local.min.y * s.y + p.y}, {local.max.x * s.x + p.x, local.max.y * s.y + p.y}};
}

BoundingBox TextBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  const BoundingBox box = placed_box(transform, local);
  const float r = transform.rotation;
  if (std::abs(r) < kRotationEpsilon) return box;
  const Vec2 c{(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f};
  const Vec2 h{(box.max.x - box.min.x) / 2.0f, (box.max.y - box.min.y) / 2.0f};
  const float cos_r = std::cos(r);
  const float sin_r = std::sin(r);
  // Starts inverted so that the first corner sets both limits. Half extents (2, 1) turned a
  // quarter circle give an enclosing box with half extents (1, 2).
  BoundingBox out{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const Vec2 d : std::array<Vec2, 4>{{{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}}) {
    const Vec2 q{cos_r * d.x - sin_r * d.y + c.x, sin_r * d.x + cos_r * d.y + c.y};
    out.min = {std::min(out.min.x, q.x), std::min(out.min.y, q.y)};
    out.max = {std::max(out.max.x, q.x), std::max(out.max.y, q.y)};
  }
  return out;
}

// Turns the point back by the rotation instead of turning the box, so the test stays a comparison
// with the half extents, edges included. At a quarter turn with half extents (2, 1), a point
// offset (0, 1.5) from the centre becomes (1.5, 0) and hits.
bool TextBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const BoundingBox box = placed_box(transform, local);
  const float r = transform.rotation;
  if (std::abs(r) < kRotationEpsilon) return box.contains_point(point.x, point.y);
  const Vec2 c{(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f};
  const Vec2 h{(box.max.x - box.min.x) / 2.0f, (box.max.y - box.min.y) / 2.0f};
  const Vec2 d{point.x - c.x, point.y - c.y};
  const float cos_r = std::cos(r);
  const float sin_r = std::sin(r);
  return std::abs(cos_r * d.x + sin_r * d.y) <= h.x && std::abs(cos_r * d.y - sin_r * d.x) <= h.y;
}

Vec2 TextBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  const BoundingBox box = placed_box(transform, local);
  return {(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f};
}

SelectionBounds TextBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  return {placed_box(transform, local), transform.rotation};
}

// Both axes get one factor, so a resize keeps the proportions. For a corner drag the smaller
// proposal wins, and a NaN axis yields to the other: (2, 1.5) and (NaN, 1.5) both give 1.5.
Vec2 TextBoundsProvider::resize_scale(Vec2 proposed, ResizeAxis axis) const {
  float t = 0.0f;
  if (axis == ResizeAxis::Both) {
    t = std::isnan(proposed.x) ? proposed.y : std::isnan(proposed.y) ? proposed.x : std::min(proposed.x, proposed.y);
  } else {
    t = axis == ResizeAxis::Width ? proposed.x : proposed.y;
  }
  return {t, t};
}

}  // namespace varkel_plugin_text_element::bounds
