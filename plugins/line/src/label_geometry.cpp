/*
 * Maps points between a line's own space and world space, tests whether a line touches a label's
 * box, and compares and orders gap rectangles. The two conversions and the line test read the same
 * transform and box centre through one helper, so they agree on the pivot. The line test maps the
 * line's points first and then checks chords, so its box has to be in the mapped space. Gap lists
 * are compared index by index, which makes their order matter; sorting gives an order that depends
 * on the values.
 */
#include <varkel_plugin_line/label_geometry.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/curve_sides.hpp>

namespace varkel_plugin_line::label_geometry {
namespace {

using varkel_core::components::Transform;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
namespace coords = varkel_plugin_line_element::coords;
namespace curve = varkel_plugin_line_element::curve;

struct Placement {
  Transform transform;
  Vec2 pivot;
};

// A line without a Transform gets the default {0, 0}, {1, 1}, 0, and one without a BoundingBox
// gets a default pivot, so callers need no null checks.
Placement placement_of(const VoskWorld& world, EntityId line) {
  const auto* transform = world.get<Transform>(line);
  const auto* box = world.get<BoundingBox>(line);
  return {transform != nullptr ? *transform : Transform{{0, 0}, {1, 1}, 0}, box != nullptr ? box->center() : Vec2{}};
}

Vec2 cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Chords of a cubic through `steps` samples after its start, the first hit ending the test.
template <class Map>
bool cubic_hits(const BoundingBox& box, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, int steps, Map&& map) {
  Vec2 previous = map(p0);
  for (int i = 1; i <= steps; ++i) {
    // At the last step i equals steps, so t is exactly 1 and the final chord ends on p3. Samples
    // are mapped before the chord is tested, because the box is in mapped space.
    const Vec2 next = map(cubic(p0, p1, p2, p3, static_cast<float>(i) / static_cast<float>(steps)));
    if (segment_intersects_bounds(box, previous, next)) return true;
    previous = next;
  }
  return false;
}

// An integer whose order follows the float's. Negative floats grow in magnitude as their bits
// grow, so their lower 31 bits are flipped: -2 then sorts below -1, and -0 becomes -1, just below
// +0 at 0. NaN gets a fixed place too.
std::int32_t total_key(float f) {
  const auto i = std::bit_cast<std::int32_t>(f);
  return i ^ ((i >> 31) & 0x7FFFFFFF);
}

// Written as a negated <= so that a NaN on either side counts as a difference.
bool differs(float a, float b, float tolerance) { return !(std::abs(a - b) <= tolerance); }

}  // namespace

Vec2 line_to_world(const VoskWorld& world, EntityId line, Vec2 local) {
  const auto [transform, pivot] = placement_of(world, line);
  return coords::transform_point(transform, local, pivot);
}

Vec2 world_to_line(const VoskWorld& world, EntityId line, Vec2 world_point) {
  const auto [transform, pivot] = placement_of(world, line);
  return coords::inverse_transform_point(transform, world_point, pivot);
}

// Half extents of the upright box around a rotated rectangle: 10 by 5 at a quarter turn gives
// about 5 by 10. The absolute values keep min at or below max even for negative half sizes.
BoundingBox label_region_aabb(const LabelRegion& region) {
  const float s = std::sin(region.rotation), c = std::cos(region.rotation);
  const float hx = std::abs(region.half_width), hy = std::abs(region.half_height);
  const float ex = std::abs(c) * hx + std::abs(s) * hy, ey = std::abs(s) * hx + std::abs(c) * hy;
  return {{region.center.x - ex, region.center.y - ey}, {region.center.x + ex, region.center.y + ey}};
}

bool segment_intersects_bounds(const BoundingBox& box, Vec2 a, Vec2 b) {
  const auto contains = [&](Vec2 p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
  };
  if (contains(a) || contains(b)) return true;
  float t0 = 0.0f, t1 = 1.0f;
  const Vec2 d{b.x - a.x, b.y - a.y};
  using varkel_plugin_line_element::curve_sides::clip_interval_step;
  // Narrows the part of the segment inside the box one side at a time. From (-5, 5) to (15, 5)
  // against a box from 0 to 10 on both axes, the part inside runs from t = 0.25 to t = 0.75.
  return clip_interval_step(t0, t1, -d.x, a.x - box.min.x) && clip_interval_step(t0, t1, d.x, box.max.x - a.x) &&
         clip_interval_step(t0, t1, -d.y, a.y - box.min.y) && clip_interval_step(t0, t1, d.y, box.max.y - a.y) &&
         t0 <= t1;
}

bool line_intersects_label_region(const VoskWorld& world, EntityId line, const BoundingBox& box) {
  const auto [transform, pivot] = placement_of(world, line);
  const auto map = [&](Vec2 p) { return coords::transform_point(transform, p, pivot); };
  if (const auto* straight = world.get<LineGeometry>(line)) {
    // Both controls are needed for a cubic; with one or none the line is tested as its chord.
    if (straight->ctrl1 && straight->ctrl2) {
      return cubic_hits(box, straight->start, *straight->ctrl1, *straight->ctrl2, straight->end, 24, map);
    }
    return segment_intersects_bounds(box, map(straight->start), map(straight->end));
  }
  const auto* polyline = world.get<PolylineGeometry>(line);
  if (polyline == nullptr || polyline->points.size() < 2) return false;
  const auto handles = curve::effective_handles(*polyline);
  const auto& points = polyline->points;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // The handle list may be absent or shorter than the points, so each index is checked before
    // its address is taken. A segment is curved when both its handles are set; otherwise its chord
    // is tested.
    const auto* out = handles && i < handles->size() ? &(*handles)[i].out_handle : nullptr;
    const auto* in = handles && i + 1 < handles->size() ? &(*handles)[i + 1].in_handle : nullptr;
    if (out != nullptr && in != nullptr && *out && *in) {
      // Handles are offsets from their own point: a point at (10, 0) with an out handle of (5, 5)
      // puts the control at (15, 5).
      const Vec2 c1{points[i].x + (*out)->x, points[i].y + (*out)->y};
      const Vec2 c2{points[i + 1].x + (*in)->x, points[i + 1].y + (*in)->y};
      if (cubic_hits(box, points[i], c1, c2, points[i + 1], 16, map)) return true;
    } else if (segment_intersects_bounds(box, map(points[i]), map(points[i + 1]))) {
      return true;
    }
  }
  return false;
}

bool gap_list_changed(const LineGapList* current, std::span<const LineGapRect> next) {
  // No stored list and an empty new list count as equal, so a line without gaps reports no change.
  if (current == nullptr) return !next.empty();
  if (current->rects.size() != next.size()) return true;
  // Squared to match the squared distances below, which saves the roots: a centre moved by 0.0005
  // passes as unchanged, one moved by 0.002 does not.
  constexpr float kSquared = 0.001f * 0.001f;
  for (std::size_t i = 0; i < next.size(); ++i) {
    const LineGapRect& a = current->rects[i];
    const LineGapRect& b = next[i];
    const float dc = (a.center_x - b.center_x) * (a.center_x - b.center_x) +
                     (a.center_y - b.center_y) * (a.center_y - b.center_y);
    const float dh = (a.half_width - b.half_width) * (a.half_width - b.half_width) +
                     (a.half_height - b.half_height) * (a.half_height - b.half_height);
    if (!(dc <= kSquared) || !(dh <= kSquared) || differs(a.rotation, b.rotation, 0.001f)) return true;
  }
  return false;
}

void sort_gap_rects(std::vector<LineGapRect>& rects) {
  // The keys are compared in turn, centre first and rotation last. Comparing raw floats would
  // break the sort's ordering rule if a NaN appeared.
  std::ranges::stable_sort(rects, {}, [](const LineGapRect& r) {
    return std::tuple{total_key(r.center_x), total_key(r.center_y), total_key(r.half_width),
                      total_key(r.half_height), total_key(r.rotation)};
  });
}

}  // namespace varkel_plugin_line::label_geometry
