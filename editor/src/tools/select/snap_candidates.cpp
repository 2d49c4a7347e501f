/*
 * Finds the elements that a moved or resized box can snap to, and turns a move into snap offsets
 * with their guide lines. Both gathering functions pass over selected, parented and non-selectable
 * entities, keep those whose world bounds meet the viewport, and return them nearest first. The
 * move path also tests the stored box beforehand and lets plugins refuse an entity. snap_move runs
 * the guide calculation on that list, then tries a spacing placement on each axis and uses it
 * where the guides gave no offset.
 */
#include <varkel_editor/tools/select/snap_candidates.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_snap_guides/distribution.hpp>

namespace varkel_editor::tools::select {

namespace {

using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_snap_guides::distribution::AxisBox;

// Lower bound for the zoom's magnitude, so a zoom of zero yields a very large view instead of a
// division by zero.
constexpr float kMinZoom = 1.1920929e-7f;

using Selection = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

// Selected entities are what the gesture changes, so leaving them in would let a box snap to
// itself.
bool eligible(const ToolContext& context, const Selection& selected, EntityId entity) {
  return !selected.contains(entity) && context.world.get<Parent>(entity) == nullptr &&
         context.world.get<NonSelectable>(entity) == nullptr;
}

// Orders by (distance, position) keys rather than stable-sorting the candidates
// themselves: on a large board the copies and the merge buffer of whole candidates
// cost more than the sort.
std::vector<SnapCandidate> nearest_first(const std::vector<SnapCandidate>& candidates, const BoundingBox& from) {
  // Pairs compare by distance and then by index, so equally distant candidates keep their input
  // order: distances 5, 2, 5 give the order 1, 0, 2.
  std::vector<std::pair<float, std::uint32_t>> order;
  order.reserve(candidates.size());
  for (std::uint32_t i = 0; i < candidates.size(); ++i) {
    order.emplace_back(varkel_snap_guides::bounds_distance(candidates[i].bounds, from), i);
  }
  std::ranges::sort(order);
  std::vector<SnapCandidate> sorted;
  sorted.reserve(candidates.size());
  for (const auto& [distance, i] : order) sorted.push_back(candidates[i]);
  return sorted;
}

// The first pair is the extent along the axis being spaced, the second the extent across it.
// along_y swaps them, so one spacing routine serves both axes.
AxisBox along_x(const BoundingBox& b) { return {b.min.x, b.max.x, b.min.y, b.max.y}; }
AxisBox along_y(const BoundingBox& b) { return {b.min.y, b.max.y, b.min.x, b.max.x}; }

}  // namespace

bool snap_candidate_visible(const InputState& input, const BoundingBox& box) {
  // With no usable viewport size nothing can be ruled out, so every box counts as visible.
  if (input.viewport_size.x <= 0.0f || input.viewport_size.y <= 0.0f) return true;
  const float scale = std::max(std::fabs(input.zoom), kMinZoom);
  // Half the viewport in world units: 800 wide at zoom 2 reaches 200 to either side of the camera
  // position.
  const float half_w = input.viewport_size.x / 2.0f / scale;
  const float half_h = input.viewport_size.y / 2.0f / scale;
  const BoundingBox view{{input.camera_position.x - half_w, input.camera_position.y - half_h},
                         {input.camera_position.x + half_w, input.camera_position.y + half_h}};
  return view.intersects(box);
}

std::vector<SnapCandidate> move_snap_candidates(ToolContext& context, const BoundingBox& moving) {
  const Selection selected(context.preview.selection.begin(), context.preview.selection.end());
  // Entities are only noted during the walk; plugin hooks and the bounds lookup run after it has
  // ended.
  std::vector<EntityId> placed;
  context.world.each<BoundingBox, Transform>([&](EntityId entity, const BoundingBox& local, const Transform& t) {
    if (!eligible(context, selected, entity)) return;
    // An entity rejected on its stored box never reaches the plugins or the bounds lookup below.
    if (!snap_candidate_visible(context.input, local.to_world_rotated(t.position, t.scale, t.rotation))) return;
    placed.push_back(entity);
  });
  std::vector<SnapCandidate> candidates;
  candidates.reserve(placed.size());
  for (const EntityId entity : placed) {
    if (context.plugins != nullptr &&
        std::ranges::any_of(context.plugins->descriptors(), [&](const auto& descriptor) {
          return descriptor->select_exclude_snap_candidate(context, context.preview.selection, entity);
        })) {
      continue;
    }
    // The looked-up bounds can differ from the stored box, so visibility is checked again on the
    // box that is handed out. An entity without bounds is dropped.
    const auto box = context.bounds.world_bounds(context.world, entity);
    if (box && snap_candidate_visible(context.input, *box)) candidates.push_back({entity.to_bits(), *box});
  }
  return nearest_first(candidates, moving);
}

std::vector<SnapCandidate> resize_snap_candidates(ToolContext& context, const BoundingBox& resized) {
  const Selection selected(context.preview.selection.begin(), context.preview.selection.end());
  std::vector<SnapCandidate> candidates;
  context.world.each<BoundingBox>([&](EntityId entity, const BoundingBox&) {
    if (!eligible(context, selected, entity)) return;
    const auto box = context.bounds.world_bounds(context.world, entity);
    if (box && snap_candidate_visible(context.input, *box)) candidates.push_back({entity.to_bits(), *box});
  });
  return nearest_first(candidates, resized);
}

SnapResult snap_move(ToolContext& context, const BoundingBox& moving) {
  using namespace varkel_snap_guides::distribution;
  const auto candidates = move_snap_candidates(context, moving);
  SnapResult result = varkel_snap_guides::calculate_snap_guides_with_threshold(moving, candidates, context.input.zoom);
  // Both lengths shrink as the zoom grows, which keeps their size on screen constant: at zoom 2
  // they are 0.5 and 2.5 world units.
  const float tolerance = 1.0f / context.input.zoom;
  const float half_tick = 5.0f / context.input.zoom;
  const auto spacing = [&](bool vertical, std::optional<float>& offset, float cross) {
    // Only the few boxes beside the moving one across the axis can take part.
    const AxisBox m = vertical ? along_y(moving) : along_x(moving);
    std::vector<AxisBox> boxes;
    for (const SnapCandidate& c : candidates) {
      const AxisBox box = vertical ? along_y(c.bounds) : along_x(c.bounds);
      if (overlaps_across(box, m)) boxes.push_back(box);
    }
    const auto placement = axis_distribution(m, boxes, tolerance);
    // An offset found by the guides wins. Returning here also keeps out markers for a placement
    // that is not applied.
    if (!placement || offset) return;
    offset = placement->offset;
    auto markers = build_dist_overlays(vertical, *placement, cross, half_tick);
    result.guides.insert(result.guides.end(), markers.begin(), markers.end());
  };
  const auto centre = moving.center();
  spacing(false, result.offset_x, centre.y);
  spacing(true, result.offset_y, centre.x);
  return result;
}

}  // namespace varkel_editor::tools::select
