/*
 * Computes right-angled connector paths by arithmetic alone and tests a path against a box. One
 * function stretches an old path onto new endpoints while keeping its sequence of horizontal and
 * vertical runs, and another builds a path from the endpoints, their sides and the target
 * transforms. Both work on plain values and return a new point list.
 */
#include <varkel_plugin_line/fallback_paths.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/coords.hpp>

namespace varkel_plugin_line::fallback_paths {
namespace {

using ortho_paths::is_vertical_side;

float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// One old segment: along x or y, with its signed extent.
struct SegOri {
  bool horizontal = true;
  float extent = 0.0f;
};

}  // namespace

std::vector<Vec2> reflow_orthogonal(std::span<const Vec2> old_path, Vec2 start, Vec2 end) {
  if (old_path.size() < 2) return {old_path.begin(), old_path.end()};
  std::vector<SegOri> segments;
  segments.reserve(old_path.size() - 1);
  float sum_h = 0.0f, sum_v = 0.0f, abs_h = 0.0f, abs_v = 0.0f;
  int count_h = 0, count_v = 0;
  for (std::size_t i = 0; i + 1 < old_path.size(); ++i) {
    const float dx = old_path[i + 1].x - old_path[i].x, dy = old_path[i + 1].y - old_path[i].y;
    // A slanted segment counts as a run along its longer axis, with ties going to horizontal. The
    // shorter component is not summed, so it turns up in extra_x or extra_y and is spread over the
    // runs of that axis.
    if (std::abs(dx) >= std::abs(dy)) {
      segments.push_back({true, dx});
      sum_h += dx;
      abs_h += std::abs(dx);
      ++count_h;
    } else {
      segments.push_back({false, dy});
      sum_v += dy;
      abs_v += std::abs(dy);
      ++count_v;
    }
  }
  const float span_x = end.x - start.x, span_y = end.y - start.y;
  const float extra_x = span_x - sum_h, extra_y = span_y - sum_v;
  const float step_h = count_h > 0 ? span_x / static_cast<float>(count_h) : 0.0f;
  const float step_v = count_v > 0 ? span_y / static_cast<float>(count_v) : 0.0f;
  Vec2 cursor = start;
  std::vector<Vec2> out{start};
  for (const SegOri& segment : segments) {
    if (segment.horizontal) {
      // The missing length is shared out by run size: horizontal extents 10 and 30 with a span of
      // 60 leave extra_x at 20, so they become 15 and 45. When the runs have almost no length to
      // weigh by, each takes an equal step of the span.
      cursor.x += abs_h <= 1e-4f ? step_h : segment.extent + std::abs(segment.extent) / abs_h * extra_x;
    } else {
      cursor.y += abs_v <= 1e-4f ? step_v : segment.extent + std::abs(segment.extent) / abs_v * extra_y;
    }
    out.push_back(cursor);
  }
  // If both axes still miss the end, a corner goes in that turns off the last run's direction, so
  // the closing segment stays along one axis.
  if (std::abs(cursor.x - end.x) > 0.001f && std::abs(cursor.y - end.y) > 0.001f) {
    bool last_horizontal = false;
    if (out.size() >= 2) {
      const Vec2 a = out[out.size() - 2], b = out.back();
      last_horizontal = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    }
    out.push_back(last_horizontal ? Vec2{cursor.x, end.y} : Vec2{end.x, cursor.y});
  }
  // Within about 0.001 units the last point is snapped onto end instead of adding a tiny segment.
  // Either way the path finishes exactly at end.
  if (distance_squared(out.back(), end) > 1.0000001e-6f) {
    out.push_back(end);
  } else {
    out.back() = end;
  }
  return out;
}

std::vector<Vec2> build_orthogonal_points(std::optional<Side> start_side, const std::optional<Transform>& start_transform,
                                          std::optional<Side> end_side, const std::optional<Transform>& end_transform,
                                          Vec2 start, Vec2 end) {
  const float dx = end.x - start.x, dy = end.y - start.y;
  const bool facing = start_side && end_side && ortho_paths::is_opposite_pair(*start_side, *end_side);
  // Facing sides measure the distance along their own axis: 100 units give a leg of 45, and 200
  // give 90, cut to 60. Other pairs use the straight distance and a minimum of 20.
  const float leg = facing ? std::clamp(0.45f * (is_vertical_side(*start_side) ? std::abs(dy) : std::abs(dx)), 10.0f, 60.0f)
                           : std::clamp(0.45f * std::sqrt(dx * dx + dy * dy), 20.0f, 60.0f);
  const auto leg_point = [&](Vec2 from, std::optional<Side> side, const std::optional<Transform>& transform) {
    // Without a side or a transform there is no normal to follow, so the leg point falls on the
    // endpoint and the duplicate filter below drops it.
    if (!side || !transform) return from;
    const Vec2 n = varkel_plugin_line_element::anchors::world_side_normal(*side, *transform);
    return is_vertical_side(*side) ? Vec2{from.x, from.y + n.y * leg} : Vec2{from.x + n.x * leg, from.y};
  };
  const Vec2 s = leg_point(start, start_side, start_transform), e = leg_point(end, end_side, end_transform);
  const auto cross_leg_y = [&] {
    const float m = (s.y + e.y) / 2.0f;
    return std::vector<Vec2>{start, s, {s.x, m}, {e.x, m}, e, end};
  };
  const auto cross_leg_x = [&] {
    const float m = (s.x + e.x) / 2.0f;
    return std::vector<Vec2>{start, s, {m, s.y}, {m, e.y}, e, end};
  };
  std::vector<Vec2> path;
  if (facing) {
    path = is_vertical_side(*start_side) ? cross_leg_y() : cross_leg_x();
  } else {
    // A leg off a top or bottom side runs along y, so the next run is horizontal. Without a start
    // side the longer axis goes first.
    const bool horizontal_first = start_side ? is_vertical_side(*start_side) : std::abs(dx) >= std::abs(dy);
    if (horizontal_first) {
      const bool detour = (end_side == Side::Top && e.y - s.y > 8.0f) || (end_side == Side::Bottom && e.y - s.y < -8.0f);
      path = detour ? cross_leg_x() : std::vector<Vec2>{start, s, {e.x, s.y}, e, end};
    } else {
      const bool detour = (end_side == Side::Right && e.x - s.x > 8.0f) || (end_side == Side::Left && e.x - s.x < -8.0f);
      path = detour ? cross_leg_y() : std::vector<Vec2>{start, s, {s.x, e.y}, e, end};
    }
  }
  std::vector<Vec2> kept;
  for (const Vec2 p : path) {
    // Points closer than 0.01 units to the last kept one are dropped before the collinear cleanup,
    // so it gets no zero-length segments from collapsed legs.
    if (kept.empty() || !(distance_squared(p, kept.back()) < 1e-4f)) kept.push_back(p);
  }
  ortho_paths::remove_collinear_ortho(kept);
  return kept;
}

// The box is in world space. A path given without to_world is taken to be in world space already,
// and without a box nothing counts as crossed.
bool local_path_crosses_bounds(const std::optional<BoundingBox>& box, std::span<const Vec2> path,
                               const std::optional<Transform>& to_world) {
  if (!box) return false;
  const auto world = [&](Vec2 p) {
    return to_world ? varkel_plugin_line_element::coords::local_to_world(*to_world, p) : p;
  };
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (ortho_paths::segment_crosses_bounds_inset(*box, world(path[i]), world(path[i + 1]))) return true;
  }
  return false;
}

}  // namespace varkel_plugin_line::fallback_paths
