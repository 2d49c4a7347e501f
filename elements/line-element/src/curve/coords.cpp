/*
 * Maps line points between local and board space and measures lines by arc length. Curved segments
 * have no closed-form length, so they are sampled into short chords whose lengths are summed;
 * segment_controls decides for each polyline segment whether it is curved or straight. Positions
 * along a line are passed around as a fraction from 0 to 1 of the whole length, which evaluation
 * turns into a point and projection recovers from one.
 */
#include <varkel_plugin_line_element/coords.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/curve.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::coords {
namespace {

using namespace vec_math;
using curve::evaluate_bezier;

// A curved segment is measured as 16 chords, so the result is never longer than the true curve
// apart from rounding.
float segment_length(std::span<const Vec2> points, const HandleList* handles, std::size_t i) {
  const Vec2 a = points[i], b = points[i + 1];
  const auto controls = segment_controls(points, handles, i, i + 1);
  if (!controls) return distance(a, b);
  float total = 0.0f;
  Vec2 prev = a;
  for (int k = 1; k <= 16; ++k) {
    const Vec2 cur = evaluate_bezier(static_cast<float>(k) / 16.0f, a, controls->c1, controls->c2, b);
    total += distance(cur, prev);
    prev = cur;
  }
  return total;
}

}  // namespace

// A line with a parent turns and scales about its own local origin; one without turns about the
// centre of its bounds, so its pivot moves whenever the bounds do.
Vec2 line_pivot(const VoskWorld& world, EntityId entity, const BoundingBox& local) {
  if (world.get<varkel_core::components::Parent>(entity) != nullptr) return {};
  return local.center();
}

// The scaled pivot is added outside the rotation, so the pivot itself lands at position +
// pivot·scale whatever the angle. With pivot (10, 0), scale 2, a half turn and position 0, local
// (15, 0) gives (20, 0) + (-10, 0) = (10, 0).
Vec2 transform_point(const Transform& transform, Vec2 local, Vec2 pivot) {
  const Vec2 turned = rotate(mul(sub(local, pivot), transform.scale), transform.rotation);
  return add(add(transform.position, mul(pivot, transform.scale)), turned);
}

// Undoes transform_point in reverse order. An axis whose scale is almost zero is left undivided,
// which keeps the result finite but means that axis does not round-trip.
Vec2 inverse_transform_point(const Transform& transform, Vec2 world_point, Vec2 pivot) {
  Vec2 v = rotate(sub(sub(world_point, transform.position), mul(pivot, transform.scale)), -transform.rotation);
  if (std::abs(transform.scale.x) > 0.001f) v.x /= transform.scale.x;
  if (std::abs(transform.scale.y) > 0.001f) v.y /= transform.scale.y;
  return add(v, pivot);
}

Vec2 local_to_world(const Transform& transform, Vec2 local) {
  return add(transform.position, rotate(mul(local, transform.scale), transform.rotation));
}

Vec2 world_to_local(const Transform& transform, Vec2 world_point) {
  Vec2 local = rotate(sub(world_point, transform.position), -transform.rotation);
  if (std::abs(transform.scale.x) > 1e-4f) local.x /= transform.scale.x;
  if (std::abs(transform.scale.y) > 1e-4f) local.y /= transform.scale.y;
  return local;
}

// Equal steps of the curve parameter are not equal distances, so t is looked up in a table of
// accumulated chord lengths and interpolated between two entries.
Vec2 bezier_at_arc_length(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float t) {
  if (t <= 0.0f) return p0;
  if (t >= 1.0f) return p3;
  std::array<float, 33> table{};
  Vec2 prev = p0;
  for (std::size_t k = 1; k <= 32; ++k) {
    const Vec2 cur = evaluate_bezier(static_cast<float>(k) / 32.0f, p0, c1, c2, p3);
    table[k] = table[k - 1] + distance(cur, prev);
    prev = cur;
  }
  const float target = t * table[32];
  for (std::size_t k = 1; k <= 32; ++k) {
    if (!(table[k] >= target)) continue;
    const float span = table[k] - table[k - 1];
    // A step with almost no length would divide by nearly zero, so its start is used.
    const float f = span > 1e-4f ? (target - table[k - 1]) / span : 0.0f;
    return evaluate_bezier(static_cast<float>(k - 1) / 32.0f + f / 32.0f, p0, c1, c2, p3);
  }
  return p3;
}

// A segment is a curve only when its first vertex has an out handle and its second an in handle;
// otherwise it is straight. Handles are offsets from their vertex, and the results are absolute
// points. Passing next separately lets a caller ask for the closing segment from the last point
// back to the first.
std::optional<SegmentControls> segment_controls(std::span<const Vec2> points, const HandleList* handles,
                                                std::size_t i, std::size_t next) {
  if (handles == nullptr || i >= handles->size() || next >= handles->size()) return std::nullopt;
  const auto& out = (*handles)[i].out_handle;
  const auto& in = (*handles)[next].in_handle;
  if (!out || !in) return std::nullopt;
  return SegmentControls{add(points[i], *out), add(points[next], *in)};
}

Vec2 evaluate_polyline_at_arc_length(std::span<const Vec2> points, const HandleList* handles, float t) {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  const std::size_t segments = points.size() - 1;
  float total = 0.0f;
  for (std::size_t i = 0; i < segments; ++i) total += segment_length(points, handles, i);
  if (total < 1e-4f) return points[0];
  const float target = std::clamp(t, 0.0f, 1.0f) * total;
  float before = 0.0f;
  std::size_t chosen = segments - 1;
  float chosen_start = 0.0f, chosen_length = 0.0f;
  bool found = false;
  for (std::size_t i = 0; i < segments; ++i) {
    const float len = segment_length(points, handles, i);
    // With lengths 3 and 1 and t = 0.5 the target is 2, which falls in the first segment at f =
    // 2/3. A target exactly on a vertex belongs to the segment that ends there.
    if (before + len >= target) {
      chosen = i;
      chosen_start = before;
      chosen_length = len;
      found = true;
      break;
    }
    before += len;
  }
  // If no segment was chosen, before holds the sum of them all, so taking off the last length
  // gives where the last one starts.
  if (!found) {
    chosen_length = segment_length(points, handles, chosen);
    chosen_start = before - chosen_length;
  }
  const float f = chosen_length > 1e-4f ? (target - chosen_start) / chosen_length : 0.0f;
  const Vec2 a = points[chosen], b = points[chosen + 1];
  if (const auto controls = segment_controls(points, handles, chosen, chosen + 1)) {
    return bezier_at_arc_length(a, controls->c1, controls->c2, b, f);
  }
  return add(a, mul(sub(b, a), f));
}

// The result is a fraction of the summed length, not a curve parameter. Fewer than two points or
// no length give 0.5, the middle.
float project_point_to_polyline(std::span<const Vec2> points, const HandleList* handles, Vec2 q) {
  if (points.size() < 2) return 0.5f;
  float s = 0.0f;
  float best = std::numeric_limits<float>::infinity();
  float best_arc = 0.0f;
  const auto offer = [&](Vec2 candidate, float arc) {
    const float d2 = distance_squared(candidate, q);
    // The strict comparison keeps the earliest of equally near candidates.
    if (d2 < best) {
      best = d2;
      best_arc = arc;
    }
  };
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    if (const auto controls = segment_controls(points, handles, i, i + 1)) {
      float arc = 0.0f;
      Vec2 prev = a;
      for (int k = 1; k <= 24; ++k) {
        const Vec2 cur = evaluate_bezier(static_cast<float>(k) / 24.0f, a, controls->c1, controls->c2, b);
        arc += distance(cur, prev);
        prev = cur;
        offer(cur, s + arc);
      }
      s += arc;
    } else {
      const Vec2 d = sub(b, a);
      const float len2 = length_squared(d);
      const float u = len2 < 1e-4f ? 0.5f : std::clamp(dot(sub(q, a), d) / len2, 0.0f, 1.0f);
      const float len = std::sqrt(len2);
      offer(add(a, mul(d, u)), s + u * len);
      s += len;
    }
  }
  if (s < 1e-4f) return 0.5f;
  return std::clamp(best_arc / s, 0.0f, 1.0f);
}

// Splits at parameter 0.5 by repeated midpoints. Both halves share m, and together they trace the
// original curve exactly.
CubicHalves subdivide_bezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const Vec2 l1 = mul(add(p0, c1), 0.5f);
  const Vec2 r2 = mul(add(c2, p3), 0.5f);
  const Vec2 q = mul(add(c1, c2), 0.5f);
  const Vec2 l2 = mul(add(l1, q), 0.5f);
  const Vec2 r1 = mul(add(q, r2), 0.5f);
  const Vec2 m = mul(add(l2, r1), 0.5f);
  return {{p0, l1, l2, m}, {m, r1, r2, p3}};
}

bool handles_are_linear(std::span<const components::VertexHandles> handles) {
  return std::ranges::none_of(handles, [](const auto& h) { return h.in_handle || h.out_handle; });
}

}  // namespace varkel_plugin_line_element::coords
