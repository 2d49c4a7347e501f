/*
 * Turns one bound end of a connector into a world point on its target, and picks the side of a
 * target that faces a given direction. Resolving an end may choose a new side and refreshes the
 * placement and box cached in it, so it takes the end by mutable reference. The plain position
 * query reads the same fields and changes nothing. Both prefer a previewed placement to the
 * target's own Transform, and give nothing when the box or the placement is missing.
 */
#include <varkel_plugin_line/anchors.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/contour.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::anchors {
namespace {

using varkel_core::components::BoundingBox;
using varkel_plugin_shape_element::components::Geometry;
namespace binding = varkel_plugin_line_element::binding;
namespace contour = varkel_plugin_line_element::contour;
namespace element_anchors = varkel_plugin_line_element::anchors;

// The side of the box a local point lies nearest, the current one kept within 0.5 of that.
Side nearest_box_side(const BoundingBox& box, Vec2 p, Side current) {
  // The order of these entries has to match the numeric values of Side: the array is indexed by
  // the current side, and the winning index is cast back to one.
  const std::array<float, 4> distances{std::abs(box.max.y - p.y), std::abs(box.max.x - p.x),
                                       std::abs(p.y - box.min.y), std::abs(p.x - box.min.x)};
  const auto best = std::ranges::min_element(distances);
  // Keeps a point near a corner from flipping between two sides. At 0.4 from the current side and
  // 0.2 from the nearest, 0.4 <= 0.7 holds and the current side stays.
  if (distances[static_cast<std::size_t>(current)] <= *best + 0.5f) return current;
  return static_cast<Side>(best - distances.begin());
}

}  // namespace

std::optional<ResolvedAnchor> resolve_binding_anchor(const VoskWorld& world, const PreviewState* preview,
                                                     LineBindingEnd& end, Vec2 reference) {
  const auto* box = world.get<BoundingBox>(end.target);
  if (box == nullptr) return std::nullopt;
  std::optional<Transform> placement = preview != nullptr ? preview->resolve_world_transform(world, end.target)
                                                          : std::nullopt;
  if (!placement) {
    if (const auto* own = world.get<Transform>(end.target)) placement = *own;
  }
  if (!placement) return std::nullopt;
  const Geometry* geometry = world.get<Geometry>(end.target);
  Vec2 local;
  bool same = true;
  if (std::holds_alternative<binding::AutoCenter>(end.anchor)) {
    // Only an end placed before knows where its target stood; a freshly read one keeps the
    // stored side until then.
    const Side side = end.cached_target_transform
                          ? choose_auto_side(*box, *placement, end.side, geometry, reference)
                          : end.side;
    same = side == end.side;
    end.side = side;
    local = element_anchors::side_center_local_geom(*box, side, geometry);
  } else if (const auto* fixed = std::get_if<binding::FixedSide>(&end.anchor)) {
    const auto on_outline = geometry != nullptr ? contour::shape_side_point(*geometry, end.side, fixed->t) : std::nullopt;
    local = on_outline ? *on_outline : element_anchors::side_point_local(*box, end.side, fixed->t);
    // The side is not re-chosen here, so only a NaN position reports a change, and it does so on
    // each call.
    same = !std::isnan(fixed->t);
  } else {
    const Vec2 stored = std::get<binding::FixedPoint>(end.anchor).local;
    const auto hit = geometry != nullptr ? contour::shape_nearest_contour_point(*geometry, stored) : std::nullopt;
    const Side side = hit ? hit->side : nearest_box_side(*box, stored, end.side);
    local = hit ? hit->point : stored;
    same = side == end.side && !std::isnan(stored.x) && !std::isnan(stored.y);
    end.side = side;
  }
  // An end without a cached placement does not count as moved; its first resolve only fills the
  // caches.
  const bool moved = end.cached_target_transform && !(*end.cached_target_transform == *placement);
  end.cached_target_transform = *placement;
  end.cached_target_box = *box;
  return ResolvedAnchor{varkel_plugin_line_element::coords::local_to_world(*placement, local), !same || moved};
}

// Takes the end as it stands, with no side chosen and no cache written, so callers can ask for
// both ends before resolving either.
std::optional<Vec2> current_anchor_pos(const VoskWorld& world, const PreviewState* preview, const LineBindingEnd& end) {
  const auto* box = world.get<BoundingBox>(end.target);
  if (box == nullptr) return std::nullopt;
  std::optional<Transform> placement = preview != nullptr ? preview->get_transform(end.target) : std::nullopt;
  if (!placement) {
    if (const auto* own = world.get<Transform>(end.target)) placement = *own;
  }
  if (!placement) return std::nullopt;
  Vec2 local;
  if (std::holds_alternative<binding::AutoCenter>(end.anchor)) {
    local = element_anchors::side_center_local_geom(*box, end.side, world.get<Geometry>(end.target));
  } else if (const auto* fixed = std::get_if<binding::FixedSide>(&end.anchor)) {
    local = element_anchors::side_point_local(*box, end.side, fixed->t);
  } else {
    local = std::get<binding::FixedPoint>(end.anchor).local;
  }
  return varkel_plugin_line_element::coords::local_to_world(*placement, local);
}

Side side_matching_world_direction(const std::optional<Transform>& transform, Side fallback, Vec2 direction) {
  const float length_squared = direction.x * direction.x + direction.y * direction.y;
  // The limit is on the squared length, so directions of about 0.01 or shorter are too short to
  // trust and give the fallback.
  if (length_squared <= 1e-4f || !transform) return fallback;
  const float length = std::sqrt(length_squared);
  const Vec2 u{direction.x / length, direction.y / length};
  const auto along = [&](Side side) {
    const Vec2 n = element_anchors::world_side_normal(side, *transform);
    return n.x * u.x + n.y * u.y;
  };
  Side best = Side::Top;
  float best_dot = along(best);
  for (const Side side : {Side::Right, Side::Bottom, Side::Left}) {
    // On a tie the later side in the order Top, Right, Bottom, Left wins: equal products for Right
    // and Bottom give Bottom.
    if (const float d = along(side); d >= best_dot) {
      best = side;
      best_dot = d;
    }
  }
  return best;
}

}  // namespace varkel_plugin_line::anchors
