/*
 * Runs the curved-connector side search for a line binding and writes the winning sides back into
 * it. Each bound end is resolved to a transform, the target's world box is derived from that same
 * transform, and both go with the polyline's points and handles into the line-element search. The
 * caller's binding stays as it was when no route is found, and otherwise changes only at ends with
 * an automatic centre anchor.
 */
#include <varkel_plugin_line/curve_sides_search.hpp>

#include <variant>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_line_element/curve.hpp>

namespace varkel_plugin_line::curve_sides_search {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;

// A previewed transform wins over the stored one, so a target being moved is measured at its
// previewed place. An unbound end, or a target with neither transform, gives an empty result.
std::optional<Transform> target_transform(const varkel_core::world::VoskWorld& world,
                                          const varkel_core::preview::PreviewState* preview,
                                          const std::optional<LineBindingEnd>& end) {
  if (!end) return std::nullopt;
  if (preview != nullptr) {
    if (auto t = preview->resolve_world_transform(world, end->target)) return t;
  }
  if (const auto* own = world.get<Transform>(end->target)) return *own;
  return std::nullopt;
}

std::optional<BoundingBox> world_box(const varkel_core::world::VoskWorld& world,
                                     const std::optional<LineBindingEnd>& end, const std::optional<Transform>& t) {
  const auto* box = end ? world.get<BoundingBox>(end->target) : nullptr;
  if (box == nullptr || !t) return std::nullopt;
  return box->to_world_rotated(t->position, t->scale, t->rotation);
}

}  // namespace

std::optional<CurveSearchResult> search_curve_sides(const varkel_core::world::VoskWorld& world,
                                                    const varkel_core::preview::PreviewState* preview,
                                                    const varkel_plugin_line_element::components::PolylineGeometry& polyline,
                                                    varkel_plugin_line_element::binding::LineBinding& working) {
  if (polyline.points.size() < 2) return std::nullopt;
  const auto handles = varkel_plugin_line_element::curve::effective_handles(polyline);
  const auto start_transform = target_transform(world, preview, working.start);
  const auto end_transform = target_transform(world, preview, working.end);
  const varkel_plugin_line_element::curve_sides::CurveSideInput input{
      working.start,
      working.end,
      polyline.points,
      handles ? &*handles : nullptr,
      start_transform,
      end_transform,
      world_box(world, working.start, start_transform),
      world_box(world, working.end, end_transform),
      polyline.points.front(),
      polyline.points.back()};
  // Anchors are tried on the targets as committed.
  const varkel_core::preview::PreviewState committed;
  auto route = varkel_plugin_line_element::curve_sides::choose_best_curve_sides_preview(input, world, committed);
  if (!route) return std::nullopt;
  // The route is moved from here, so the sides below have to be read from result.route.
  CurveSearchResult result{std::move(*route)};
  // Ends with another kind of anchor keep their side. An end that already has the winning side
  // does not set sides_changed either, so the flag reports a real difference in the binding.
  const auto take = [&](std::optional<LineBindingEnd>& end, Side side) {
    if (!end || !std::holds_alternative<varkel_plugin_line_element::binding::AutoCenter>(end->anchor) ||
        end->side == side) {
      return;
    }
    end->side = side;
    result.sides_changed = true;
  };
  take(working.start, result.route.start_side);
  take(working.end, result.route.end_side);
  return result;
}

}  // namespace varkel_plugin_line::curve_sides_search
