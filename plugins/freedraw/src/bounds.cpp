/*
 * Maps points between a stroke's local coordinates and the world, and answers hit tests and boxes
 * from that mapping. Hit tests carry the query point back into local space, so the stored outline
 * is read as it is and never transformed; boxes go the other way, from local corners or centre to
 * the world. Both directions must use the same pivot, the centre of the local box, or hits drift
 * away from what the boxes show. Nothing is kept between calls.
 */
#include <varkel_plugin_freedraw/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_freedraw/components.hpp>

namespace varkel_plugin_freedraw::bounds {
namespace {

// Scales this small or smaller are not divided by: the inverse would run off to infinity.
constexpr float kMinScale = 0.001f;

float sq_distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len_sq = dx * dx + dy * dy;
  float cx = a.x;
  float cy = a.y;
  // An edge shorter than 0.01 counts as the point a, so repeated outline points never divide by
  // zero.
  if (len_sq >= 0.0001f) {
    // Clamping t keeps the nearest point on the segment: beyond either end the distance is to that
    // endpoint.
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq, 0.0f, 1.0f);
    cx += t * dx;
    cy += t * dy;
  }
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
}

}  // namespace

Vec2 transform_point(const Transform& transform, Vec2 p, Vec2 pivot) {
  const float dx = (p.x - pivot.x) * transform.scale.x;
  const float dy = (p.y - pivot.y) * transform.scale.y;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  return {dx * c - dy * s + pivot.x + transform.position.x, dx * s + dy * c + pivot.y + transform.position.y};
}

// Undoes transform_point's steps in reverse order: move, turn, scale. On one axis with scale 2,
// pivot 10 and position 5, local 12 goes to 19, and back by 19 - 5 - 10 = 4, 4 / 2 = 2, 2 + 10 =
// 12.
Vec2 inverse_transform_point(const Transform& transform, Vec2 w, Vec2 pivot) {
  const float ex = w.x - transform.position.x - pivot.x;
  const float ey = w.y - transform.position.y - pivot.y;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  float u = ex * c + ey * s;
  float v = ey * c - ex * s;
  if (std::fabs(transform.scale.x) > kMinScale) u /= transform.scale.x;
  if (std::fabs(transform.scale.y) > kMinScale) v /= transform.scale.y;
  return {u + pivot.x, v + pivot.y};
}

bool outline_contains(std::span<const Vec2> outline, Vec2 p) {
  const std::size_t n = outline.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = outline[i];
    const Vec2 b = outline[j];
    // An end exactly at p.y counts as not above, so a ray through a vertex between a rising and a
    // falling edge is not miscounted. Level edges fail the first test, which keeps the divisor
    // from being zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

bool outline_near(std::span<const Vec2> outline, Vec2 p, float tolerance) {
  const std::size_t n = outline.size();
  if (n < 2) return false;
  const float limit = tolerance * tolerance;
  for (std::size_t i = 1; i < n; ++i) {
    if (sq_distance_to_segment(p, outline[i - 1], outline[i]) <= limit) return true;
  }
  // The loop joins neighbours only; this is the edge from the last point back to the first.
  return sq_distance_to_segment(p, outline[n - 1], outline[0]) <= limit;
}

BoundingBox FreedrawBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  const Vec2 pivot = local.center();
  const Vec2 corners[] = {{local.min.x, local.min.y}, {local.max.x, local.min.y}, {local.max.x, local.max.y},
                          {local.min.x, local.max.y}};
  // Starts from a real corner, as a zero box would pull the origin into the result.
  BoundingBox box{transform_point(transform, corners[0], pivot), transform_point(transform, corners[0], pivot)};
  for (const Vec2 corner : corners) {
    const Vec2 w = transform_point(transform, corner, pivot);
    box.min = {std::min(box.min.x, w.x), std::min(box.min.y, w.y)};
    box.max = {std::max(box.max.x, w.x), std::max(box.max.y, w.y)};
  }
  return box;
}

bool FreedrawBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const Vec2 p = inverse_transform_point(transform, point, local.center());
  return local.contains_point(p.x, p.y);
}

bool FreedrawBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                               const varkel_core::world::VoskWorld& world,
                                               varkel_core::entity::EntityId entity, Vec2 point, float zoom) const {
  const auto* geometry = world.get<components::FreedrawGeometry>(entity);
  if (geometry == nullptr) return hit_test(transform, local, point);
  const Vec2 p = inverse_transform_point(transform, point, local.center());
  // The tolerance grows only when zoomed out: 10 at zoom 0.5, but 5 at zoom 2.
  return outline_contains(geometry->points, p) || outline_near(geometry->points, p, std::max(5.0f / zoom, 5.0f));
}

Vec2 FreedrawBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  return transform_point(transform, local.center(), local.center());
}

SelectionBounds FreedrawBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  const Vec2 c = local.center();
  // The absolute scale keeps min below max for a mirrored stroke: width 10 at scale -2 gives a
  // half-width of 10.
  const Vec2 half{(local.max.x - local.min.x) * 0.5f * std::fabs(transform.scale.x),
                  (local.max.y - local.min.y) * 0.5f * std::fabs(transform.scale.y)};
  const Vec2 centre{c.x + transform.position.x, c.y + transform.position.y};
  return {BoundingBox{{centre.x - half.x, centre.y - half.y}, {centre.x + half.x, centre.y + half.y}},
          transform.rotation};
}

}  // namespace varkel_plugin_freedraw::bounds
