/*
 * Finds the point where a bound line end meets its target. A side and an anchor give a point in
 * the target's local box, moved onto the real contour when the target has a geometry that yields
 * one, and the target's placement then takes it to world units. Fixed points are kept in
 * proportion when the target's box changes, either on the fly or stored by follow_target_box. The
 * time spent on contours is summed per thread.
 */
#include <varkel_plugin_line_element/anchors.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_line_element/contour.hpp>
#include <varkel_plugin_line_element/coords.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::anchors {
namespace {

using namespace vec_math;

// Local y points up, so Top is +y; this must agree with the box edges chosen in side_center_local.
Vec2 local_direction(Side side) {
  switch (side) {
    case Side::Top: return {0, 1};
    case Side::Right: return {1, 0};
    case Side::Bottom: return {0, -1};
    case Side::Left: return {-1, 0};
  }
  return {};
}

const varkel_base::clock::SteadyClock kSteady;
thread_local const varkel_base::clock::Clock* contour_clock = &kSteady;

// Counts open scopes on this thread, so that only the outermost one is timed and nested contour
// work is not added twice.
thread_local int contour_depth = 0;

}  // namespace

// Returned by reference, so a caller can both read and reset this thread's total; nothing here
// resets it.
double& line_contour_ms() {
  thread_local double total = 0.0;
  return total;
}

ContourScope::ContourScope() {
  if (contour_depth++ == 0) start_ = contour_clock->now_ms();
}

ContourScope::~ContourScope() {
  if (--contour_depth == 0) line_contour_ms() += contour_clock->now_ms() - start_;
}

// Applies to the calling thread only, and null restores the steady clock. Only the pointer is
// kept, so the clock must outlive its use, and it should change only while no scope is open, since
// a scope reads it at both ends.
void set_line_contour_clock(const varkel_base::clock::Clock* clock) { contour_clock = clock ? clock : &kSteady; }

// The coordinate along the side is 0, not the box's middle, so this is the side's centre only for
// a box centred on the local origin. For x and y in 0..10, Right gives (10, 0), where
// side_point_local with t = 0.5 gives (10, 5).
Vec2 side_center_local(const BoundingBox& local, Side side) {
  switch (side) {
    case Side::Top: return {0, local.max.y};
    case Side::Right: return {local.max.x, 0};
    case Side::Bottom: return {0, local.min.y};
    case Side::Left: return {local.min.x, 0};
  }
  return {};
}

// t runs from min to max, so left to right or bottom to top. On a box with x from -50 to 50, Top
// with t = 0.25 lands at x = -25.
Vec2 side_point_local(const BoundingBox& b, Side side, float t) {
  const float u = std::clamp(t, 0.0f, 1.0f);
  switch (side) {
    case Side::Top: return {b.min.x + u * (b.max.x - b.min.x), b.max.y};
    case Side::Right: return {b.max.x, b.min.y + u * (b.max.y - b.min.y)};
    case Side::Bottom: return {b.min.x + u * (b.max.x - b.min.x), b.min.y};
    case Side::Left: return {b.min.x, b.min.y + u * (b.max.y - b.min.y)};
  }
  return {};
}

Vec2 side_center_local_geom(const BoundingBox& local, Side side, const Geometry* geometry) {
  if (geometry != nullptr) {
    if (const auto outline = contour::shape_outline(*geometry)) {
      if (const auto hit = contour::contour_side_center(*outline, side)) return *hit;
    }
  }
  return side_center_local(local, side);
}

// The side argument decides even for a FixedSide anchor, which supplies only t. A fixed point
// without a contour hit is returned as it is and may lie inside the box.
Vec2 local_anchor_for_side(const BindingAnchor& anchor, const BoundingBox& local, Side side,
                           const Geometry* geometry) {
  const ContourScope timer;
  if (std::holds_alternative<binding::AutoCenter>(anchor)) return side_center_local_geom(local, side, geometry);
  if (const auto* fixed = std::get_if<binding::FixedSide>(&anchor)) {
    if (geometry != nullptr) {
      if (const auto point = contour::shape_side_point(*geometry, side, fixed->t)) return *point;
    }
    return side_point_local(local, side, fixed->t);
  }
  const Vec2 p = std::get<binding::FixedPoint>(anchor).local;
  if (geometry != nullptr) {
    if (const auto hit = contour::shape_nearest_contour_point(*geometry, p)) return hit->point;
  }
  return p;
}

BindingAnchor anchor_on_box(const LineBindingEnd& end, const BoundingBox& local) {
  const auto* fixed = std::get_if<binding::FixedPoint>(&end.anchor);
  if (fixed == nullptr || !end.cached_target_box || *end.cached_target_box == local) return end.anchor;
  const BoundingBox& was = *end.cached_target_box;
  // An axis the box had no extent on gives no proportion: the point moves with its centre.
  const auto carry = [](float p, float was_min, float was_max, float now_min, float now_max) {
    const float extent = was_max - was_min;
    // Written as a negated comparison so that a NaN extent also takes this branch instead of the
    // division.
    if (!(std::abs(extent) > 1e-6f)) return p + 0.5f * ((now_min + now_max) - (was_min + was_max));
    // With a box going from -50..50 to -100..100, p = 25 becomes -100 + 75 · 2 = 50.
    return now_min + (p - was_min) * ((now_max - now_min) / extent);
  };
  return binding::FixedPoint{{carry(fixed->local.x, was.min.x, was.max.x, local.min.x, local.max.x),
                              carry(fixed->local.y, was.min.y, was.max.y, local.min.y, local.max.y)}};
}

bool follow_target_box(LineBindingEnd& end, const BoundingBox& local) {
  const bool resized = end.cached_target_box && !(*end.cached_target_box == local);
  // Has to run before the cached box is replaced, because the proportion is measured against the
  // old one. The first call, with no cached box, only records it and returns false.
  if (resized) end.anchor = anchor_on_box(end, local);
  end.cached_target_box = local;
  return resized;
}

// The previewed placement wins, so a line follows its target during a drag; the target's own
// Transform is the fallback.
std::optional<Vec2> resolve_anchor_for_side(const LineBindingEnd& end, const VoskWorld& world,
                                            const PreviewState& preview, Side side) {
  std::optional<Transform> placement = preview.resolve_world_transform(world, end.target);
  if (!placement) {
    if (const auto* own = world.get<Transform>(end.target)) placement = *own;
  }
  return resolve_anchor_for_side(end, world, placement, side);
}

std::optional<Vec2> resolve_anchor_for_side(const LineBindingEnd& end, const VoskWorld& world,
                                            const std::optional<Transform>& placement, Side side) {
  const auto* local = world.get<BoundingBox>(end.target);
  if (local == nullptr || !placement) return std::nullopt;
  // A fixed end answers only for its own side, so a search over sides cannot move it.
  if (binding::is_fixed(end.anchor) && side != end.side) return std::nullopt;
  const Vec2 point = local_anchor_for_side(anchor_on_box(end, *local), *local, side, world.get<Geometry>(end.target));
  return coords::local_to_world(*placement, point);
}

// Scaling an axis direction changes only its length or sign, so after normalizing just a negative
// scale matters: it mirrors the side.
Vec2 world_side_normal(Side side, const Transform& transform) {
  return normalize(rotate(mul(local_direction(side), transform.scale), transform.rotation));
}

// Zero while the direction is within 45° of the normal, then rising to 0.7071 when it runs along
// the side; at 60° it is 0.7071 - 0.5 = 0.2071. The absolute value treats inward and outward
// directions alike.
float entry_angle_penalty(std::optional<Side> side, const std::optional<Transform>& transform, Vec2 direction) {
  if (!side || !transform) return 0.0f;
  const Vec2 d = normalize(direction);
  if (length_squared(d) <= 1e-6f) return 0.0f;
  const Vec2 n = world_side_normal(*side, *transform);
  return std::max(0.7071068f - std::abs(dot(d, n)), 0.0f);
}

}  // namespace varkel_plugin_line_element::anchors
