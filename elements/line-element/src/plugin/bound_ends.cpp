/*
 * Works out where the bound ends of a line touch their targets and writes the result into the
 * line's geometry. For each end, resolve_line_ends finds the target's placement, takes a hint from
 * the opposite end, lets auto_side choose a side unless the anchor is fixed, and turns the anchor
 * into a world point. Both ends are resolved from the stored geometry before either is
 * overwritten; only then are points brought into the line's own frame and curve controls rebuilt.
 * Separate helpers fit orthogonal routes to a bound side.
 */
#include <varkel_plugin_line_element/bound_ends.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve_sides.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::bound_ends {
namespace {

using namespace vec_math;
using varkel_core::components::BoundingBox;
using varkel_plugin_shape_element::components::Geometry;

// The previewed placement wins over the stored Transform, so ends follow a target during a
// preview. A target with neither gives no result.
std::optional<Transform> target_transform(const VoskWorld& world, const PreviewState& preview,
                                          varkel_core::entity::EntityId target) {
  if (auto t = preview.resolve_world_transform(world, target)) return t;
  if (const auto* own = world.get<Transform>(target)) return *own;
  return std::nullopt;
}

// Undoes position, then rotation, then scale. An axis with a scale near zero is left undivided,
// which avoids huge or infinite coordinates.
Vec2 into_frame(const Transform& t, Vec2 p) {
  Vec2 l = rotate(sub(p, t.position), -t.rotation);
  if (std::abs(t.scale.x) > 1e-4f) l.x /= t.scale.x;
  if (std::abs(t.scale.y) > 1e-4f) l.y /= t.scale.y;
  return l;
}

Side auto_side(const BoundingBox& box, const Transform& t, const line_preview::TargetSides& sides, Side stored,
               Vec2 hint) {
  constexpr std::array<Side, 4> kSides{Side::Top, Side::Right, Side::Bottom, Side::Left};
  // The nearest side centre the hint reaches without crossing the box, the stored side
  // while it is at most 24 further. A crossing test costs more than a distance: sides are
  // tried nearest first, and a side is tested only when its answer can change the choice.
  std::array<float, 4> d{};
  std::array<std::uint8_t, 4> order{0, 1, 2, 3};
  bool ordered = true;
  for (std::size_t i = 0; i < 4; ++i) {
    d[i] = distance(hint, sides.centres[i]);
    // Sorting needs distances that compare, so a single NaN sends all four sides to the unsorted
    // search below.
    ordered = ordered && !std::isnan(d[i]);
  }
  std::array<std::optional<bool>, 4> crosses;
  const auto crossing = [&](std::size_t i) {
    // The answer is remembered, because the stored side may be asked about both in the search and
    // in the keep test.
    if (!crosses[i]) crosses[i] = curve_sides::segment_crosses_bounds(sides.world_box, hint, sides.centres[i]);
    return *crosses[i];
  };
  std::optional<std::size_t> best;
  if (ordered) {
    // An insertion sort, so ties keep the order top, right, bottom, left.
    for (std::size_t i = 1; i < 4; ++i) {
      // Distances 30, 10, 20, 10 for top, right, bottom, left give the order right, left, bottom,
      // top.
      for (std::size_t j = i; j > 0 && d[order[j]] < d[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    }
    for (const std::uint8_t i : order) {
      if (!crossing(i)) {
        best = i;
        break;
      }
    }
  } else {
    // A distance that is not a number compares with nothing: the first side reached keeps it.
    for (std::size_t i = 0; i < 4; ++i) {
      if (!crossing(i) && (!best || d[i] < d[*best])) best = i;
    }
  }
  if (best) {
    const auto s = static_cast<std::size_t>(stored);
    // The allowance stops the end from flipping between sides on small moves: with the best side
    // at 100, a stored side at 110 stays and one at 130 is dropped. The s < 4 test comes first
    // because s indexes d.
    const bool keep = s < 4 && (s == *best || (d[s] <= d[*best] + 24.0f && !crossing(s)));
    return keep ? stored : kSides[*best];
  }
  // Every side centre lies behind the target: the hint's dominant axis decides.
  const Vec2 l = into_frame(t, hint);
  const Vec2 size = box.size();
  const float smaller = std::min(size.x, size.y);
  // The margin is a tenth of the smaller box dimension, held between 2 and 12: an 80 by 50 box
  // gives 5.
  const float m = std::clamp(0.1f * (std::isnan(smaller) ? size.x : smaller), 2.0f, 12.0f);
  // One axis must lead by more than the margin, otherwise the stored side stays. With a margin of
  // 5, (40,30) picks right while (40,38) changes nothing.
  if (std::abs(l.x) > std::abs(l.y) + m) return l.x >= 0.0f ? Side::Right : Side::Left;
  if (std::abs(l.y) > std::abs(l.x) + m) return l.y >= 0.0f ? Side::Top : Side::Bottom;
  return stored;
}

// `sides` is asked only for an automatic anchor, after the box and the placement are found.
template <class Sides>
std::optional<ResolvedEnd> resolve_on_sides(const LineBindingEnd& end, const VoskWorld& world,
                                            const std::optional<Transform>& transform, Vec2 hint, Sides&& sides) {
  // Has to come before sides() is called, since the callback may dereference the placement.
  if (!transform) return std::nullopt;
  Side side = end.side;
  const BoundingBox* box = nullptr;
  const Geometry* geometry = nullptr;
  if (!binding::is_fixed(end.anchor)) {
    // Found with the target's box, so none without one.
    const std::optional<line_preview::TargetSides>& placed = sides();
    if (!placed) return std::nullopt;
    // The pointers are copied out because placed ends with this block, while box and geometry are
    // still needed for the anchor below.
    box = placed->box;
    geometry = placed->geometry;
    side = auto_side(*box, *transform, *placed, end.side, hint);
    // A side's centre is the automatic anchor on it, placed as the sides were.
    if (std::holds_alternative<binding::AutoCenter>(end.anchor) && static_cast<std::size_t>(side) < 4) {
      return ResolvedEnd{placed->centres[static_cast<std::size_t>(side)], side};
    }
  } else {
    // A fixed anchor keeps its stored side and ignores the hint, so only the box and geometry are
    // looked up.
    box = world.get<BoundingBox>(end.target);
    if (box == nullptr) return std::nullopt;
    geometry = world.get<Geometry>(end.target);
  }
  const Vec2 local = anchors::local_anchor_for_side(anchors::anchor_on_box(end, *box), *box, side, geometry);
  return ResolvedEnd{coords::local_to_world(*transform, local), side};
}

}  // namespace

// Makes the same choice as the endpoint resolvers, for callers that need the side without a point.
Side choose_auto_side(const BoundingBox& local, const Transform& transform, Side current, const Geometry* geometry,
                      Vec2 reference) {
  return auto_side(local, transform, line_preview::target_sides_of(local, geometry, transform), current, reference);
}

// Uses the stored side as it is, without choosing again, which is why no hint is needed.
std::optional<Vec2> current_anchor_pos_preview(const VoskWorld& world, const PreviewState& preview,
                                               const LineBindingEnd& end) {
  return anchors::resolve_anchor_for_side(end, world, preview, end.side);
}

std::optional<ResolvedEnd> resolve_bound_endpoint(const std::optional<LineBindingEnd>& end, const VoskWorld& world,
                                                  const PreviewState& preview, Vec2 hint) {
  if (!end) return std::nullopt;
  return resolve_bound_endpoint_at(*end, world, target_transform(world, preview, end->target), hint);
}

// For callers that already hold the target's placement. The lambda may dereference transform
// because resolve_on_sides returns early when it is empty.
std::optional<ResolvedEnd> resolve_bound_endpoint_at(const LineBindingEnd& end, const VoskWorld& world,
                                                     const std::optional<Transform>& transform, Vec2 hint) {
  return resolve_on_sides(end, world, transform, hint, [&] {
    return line_preview::target_sides(world, end.target, *transform);
  });
}

// Rotation and scale act about the pivot, which itself sits at position + pivot * scale. Unrotated
// at position (10,0) with scale 2 and pivot (5,5), the world point (30,10) becomes (10,5). Without
// a transform, world and local are the same.
Vec2 line_world_to_local(const std::optional<Transform>& transform, Vec2 point, Vec2 pivot) {
  if (!transform) return point;
  Vec2 v = rotate(sub(sub(point, transform->position), mul(pivot, transform->scale)), -transform->rotation);
  if (std::abs(transform->scale.x) > 1e-4f) v.x /= transform->scale.x;
  if (std::abs(transform->scale.y) > 1e-4f) v.y /= transform->scale.y;
  return add(v, pivot);
}

// 35 percent of the gap within limits: a gap of 100 gives 48, 300 gives 105 and 1000 gives 200.
float control_distance(Vec2 start, Vec2 end) { return std::clamp(0.35f * distance(start, end), 48.0f, 200.0f); }

// Puts the end at p and lines its neighbour up so the leg meets the side squarely: horizontal for
// left and right, vertical otherwise. With only two points the neighbour is the opposite end, so
// that one moves too.
void set_bound_orthogonal_endpoint(std::vector<Vec2>& points, bool start, Side side, Vec2 p) {
  if (points.empty()) return;
  const std::size_t n = points.size();
  (start ? points.front() : points.back()) = p;
  if (n < 2) return;
  Vec2& neighbour = start ? points[1] : points[n - 2];
  if (side == Side::Right || side == Side::Left) {
    neighbour.y = p.y;
  } else {
    neighbour.x = p.x;
  }
}

// Splits a slanted leg with a corner that goes horizontally first: (0,0) to (10,20) gains (10,0).
// Legs within 0.5 of an axis are left alone.
void force_orthogonal(std::vector<Vec2>& points) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // Copies rather than references, because the insert below can reallocate the vector.
    const Vec2 a = points[i], b = points[i + 1];
    if (std::abs(a.x - b.x) > 0.5f && std::abs(a.y - b.y) > 0.5f) {
      points.insert(points.begin() + static_cast<std::ptrdiff_t>(i + 1), Vec2{b.x, a.y});
      ++i;  // past the inserted corner
    }
  }
}

bool resolve_line_ends(const VoskWorld& world, const PreviewState& preview, const binding::LineBinding& binding,
                       components::LineGeometry& line, const std::optional<Transform>& transform, Vec2 pivot,
                       bool rebuild_controls) {
  line_preview::PreviewFacts facts(world, preview);
  return resolve_line_ends(facts, binding, line, transform, pivot, rebuild_controls);
}

// Returns whether an end moved by more than 0.01 in the line's own units. An unbound or
// unresolvable end keeps its stored point.
bool resolve_line_ends(line_preview::PreviewFacts& facts, const binding::LineBinding& binding,
                       components::LineGeometry& line, const std::optional<Transform>& transform, Vec2 pivot,
                       bool rebuild_controls) {
  const anchors::ContourScope timed;
  const VoskWorld& world = facts.world();
  const auto placement = [&](const std::optional<LineBindingEnd>& end) {
    return end ? facts.placement(end->target) : std::nullopt;
  };
  const auto start_placement = placement(binding.start), end_placement = placement(binding.end);
  // Each end's target sides serve both the other end's hint and its own side choice.
  std::optional<std::optional<line_preview::TargetSides>> start_sides, end_sides;
  const auto sides_of = [&](const LineBindingEnd& end, const std::optional<Transform>& at,
                            std::optional<std::optional<line_preview::TargetSides>>& known)
      -> const std::optional<line_preview::TargetSides>& {
    // The outer optional records that the lookup was made, the inner one whether it found sides,
    // so a target without sides is not looked up twice.
    if (!known) known = facts.sides(end.target, at);
    return *known;
  };
  const auto to_world = [&](Vec2 p) { return transform ? coords::transform_point(*transform, p, pivot) : p; };
  // The hint is the other end's anchor on its stored side, not on a newly chosen one; otherwise
  // each end's choice would wait for the other's. If that cannot be resolved, the line's own
  // stored point is used.
  const auto hint_from = [&](const std::optional<LineBindingEnd>& other, const std::optional<Transform>& at,
                             std::optional<std::optional<line_preview::TargetSides>>& known, Vec2 fallback) {
    if (other && std::holds_alternative<binding::AutoCenter>(other->anchor) &&
        static_cast<std::size_t>(other->side) < 4) {
      // An automatic anchor on its stored side is that side's centre.
      if (const auto& sides = sides_of(*other, at, known)) {
        return sides->centres[static_cast<std::size_t>(other->side)];
      }
    } else if (other) {
      if (const auto anchor = anchors::resolve_anchor_for_side(*other, world, at, other->side)) return *anchor;
    }
    return to_world(fallback);
  };
  const auto resolve_end = [&](const std::optional<LineBindingEnd>& end, const std::optional<Transform>& at,
                               std::optional<std::optional<line_preview::TargetSides>>& known,
                               Vec2 hint) -> std::optional<ResolvedEnd> {
    if (!end) return std::nullopt;
    return resolve_on_sides(*end, world, at, hint,
                            [&]() -> const std::optional<line_preview::TargetSides>& { return sides_of(*end, at, known); });
  };
  const auto start = resolve_end(binding.start, start_placement, start_sides,
                                 hint_from(binding.end, end_placement, end_sides, line.end));
  // Takes its hint from the stored start, not from the result just computed, so the order of these
  // two calls does not affect the outcome.
  const auto end = resolve_end(binding.end, end_placement, end_sides,
                               hint_from(binding.start, start_placement, start_sides, line.start));
  bool moved = false;
  const auto take = [&](const std::optional<ResolvedEnd>& resolved, Vec2& stored) {
    if (!resolved) return;
    const Vec2 local = line_world_to_local(transform, resolved->point, pivot);
    moved = moved || distance_squared(local, stored) > 1e-4f;
    // Stored even when the change is too small to count as moved.
    stored = local;
  };
  take(start, line.start);
  take(end, line.end);
  // A line with no controls is straight and stays so. If it has just one, the missing control can
  // still be created below when its end is bound.
  if (!moved || !rebuild_controls || !(line.ctrl1 || line.ctrl2)) return moved;
  // Measured in world space, so the line's own scale does not distort the distance between the
  // ends.
  const Vec2 world_start = to_world(line.start), world_end = to_world(line.end);
  const float d = control_distance(world_start, world_end);
  // Places the control d away from the end along the side's world normal, so the curve leaves the
  // target in that direction. From (100,0) with normal (1,0) and d 105 it is (205,0) before
  // conversion to local. An unresolved end or a vanishing normal leaves the old control in place.
  const auto control = [&](const std::optional<ResolvedEnd>& resolved, const std::optional<Transform>& t, Vec2 from,
                           std::optional<Vec2>& out) {
    if (!resolved || !t) return;
    const Vec2 n = anchors::world_side_normal(resolved->side, *t);
    if (length_squared(n) <= 1e-6f) return;
    out = line_world_to_local(transform, add(from, mul(n, d)), pivot);
  };
  control(start, start_placement, world_start, line.ctrl1);
  control(end, end_placement, world_end, line.ctrl2);
  return moved;
}

}  // namespace varkel_plugin_line_element::bound_ends
