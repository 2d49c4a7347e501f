/*
 * Records component edits as undoable commit actions, keeps a label at its spot when a connector's
 * geometry changes, and flattens, maps and measures polylines. The first two functions change the
 * world, while the point functions return new values. Sampling stays in the points' own space, and
 * mapping to world space is a separate step.
 */
#include <varkel_plugin_line/geometry_helpers.hpp>

#include <algorithm>

#include <varkel_base/json.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line_element/coords.hpp>

namespace varkel_plugin_line::geometry_helpers {

using varkel_plugin_line_element::components::LineGap;

void push_set_component_action(VoskWorld& world, EntityId entity, const std::optional<Json>& before,
                               const std::optional<Json>& after) {
  // A missing or equal record adds nothing, so no empty undo step arises. The component itself is
  // not written here: the caller has already changed it.
  if (!before || !after || varkel_base::json::strict_equal(*before, *after)) return;
  const Json id = varkel_core::entity::to_json(entity);
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *after}}})},
                  {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *before}}})}});
}

void preserve_label_point_after_geometry_change(VoskWorld& world, EntityId line, std::optional<Vec2> point) {
  if (!point) return;
  // A connector has one geometry or the other, so the order of the two questions is moot.
  const auto t = label_utils::project_onto_line(world, line, *point);
  if (!t) return;
  // Label and gap must take the same parameter. The label gap pass trusts gap->t over the label's
  // position, so writing the label alone would be undone by the next pass.
  if (auto* label = world.get_mut<components::LineLabel>(line)) label->position = *t;
  if (auto* gap = world.get_mut<LineGap>(line)) gap->t = *t;
}

std::vector<Vec2> sample_polyline_points(const std::vector<Vec2>& points, const HandleList* handles) {
  if (points.size() < 2) return points;
  std::vector<Vec2> sampled{points.front()};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    if (const auto controls = varkel_plugin_line_element::coords::segment_controls(points, handles, i, i + 1)) {
      // k starts at 1 because the segment's first point is already in the list, and k = 12 lands
      // on b. A path of one curved segment thus gives 13 points, a straight one 2.
      for (int k = 1; k <= 12; ++k) {
        sampled.push_back(evaluate_bezier(static_cast<float>(k) / 12.0f, a, controls->c1, controls->c2, b));
      }
    } else {
      sampled.push_back(b);
    }
  }
  return sampled;
}

std::vector<Vec2> transform_polyline_points(const std::vector<Vec2>& points, const Transform& transform) {
  std::vector<Vec2> mapped;
  mapped.reserve(points.size());
  for (const Vec2 p : points) mapped.push_back(varkel_plugin_line_element::coords::local_to_world(transform, p));
  return mapped;
}

std::optional<std::pair<Vec2, Vec2>> polyline_bounds(std::span<const Vec2> points) {
  // No points means no box, which spares callers a made-up one at the origin.
  if (points.empty()) return std::nullopt;
  Vec2 lo = points.front(), hi = points.front();
  for (const Vec2 p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return std::pair{lo, hi};
}

std::optional<std::pair<Vec2, Vec2>> polyline_endpoints(const std::vector<Vec2>& points) {
  if (points.size() < 2) return std::nullopt;
  return std::pair{points.front(), points.back()};
}

}  // namespace varkel_plugin_line::geometry_helpers
