/*
 * Works out the box and rotation that enclose the selected entities and turns them into the
 * selection overlay with its handles. The corners of each entity's turned box are gathered and
 * enclosed in axes that share the selection's common rotation. If the rotations differ, a cached
 * frame for the same selection may be used, otherwise the frame is upright. A placement from the
 * preview goes before the stored one, so the frame follows an edit in progress.
 * compute_selection_frame_bounds returns an upright box around the result, while selection_frame
 * keeps the unturned box and its rotation apart.
 */
#include <varkel_editor/host/selection_frame.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/handle_mode.hpp>

namespace varkel_editor::host::selection_frame {

using varkel_core::Vec2;
using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::NoRotation;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;

namespace {

// Takes the cosine and sine so that a caller can turn many points with one calculation, and turn
// them back by negating the sine. With cosine 0 and sine 1, (1, 0) becomes (0, 1); with sine -1,
// (0, 1) becomes (1, 0) again.
Vec2 rotate(Vec2 p, float cos_r, float sin_r) { return {p.x * cos_r - p.y * sin_r, p.x * sin_r + p.y * cos_r}; }

// The four corners of the box turned by `rotation` about its centre.
std::array<Vec2, 4> turned_corners(const BoundingBox& box, float rotation) {
  const Vec2 c = box.center();
  const float hw = (box.max.x - box.min.x) * 0.5f;
  const float hh = (box.max.y - box.min.y) * 0.5f;
  const float cos_r = std::cos(rotation);
  const float sin_r = std::sin(rotation);
  std::array<Vec2, 4> corners{Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}};
  for (Vec2& corner : corners) {
    const Vec2 turned = rotate(corner, cos_r, sin_r);
    corner = {c.x + turned.x, c.y + turned.y};
  }
  return corners;
}

// Starts inside out, so that the first point added sets both min and max. With no points the box
// stays inside out, so the callers make sure there is at least one corner. fmin and fmax pass over
// a NaN coordinate.
struct Extent {
  Vec2 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

  void add(Vec2 p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y)};
  }
  [[nodiscard]] BoundingBox box() const { return {min, max}; }
};

// The box in the frame's own axes around the corners, to be turned by `rotation` about
// its centre: the corners are turned back into those axes and the extent's centre forward.
BoundingBox frame_around(std::span<const Vec2> corners, float rotation) {
  Extent extent;
  if (std::fabs(rotation) < kSameRotation) {
    for (const Vec2 corner : corners) extent.add(corner);
    return extent.box();
  }
  // Take a 4 by 2 box centred on (10, 0) and turned by 90 degrees, whose corners span x 9 to 11
  // and y -2 to 2. Turned back they span x -2 to 2 and y -11 to -9, so the half size is (2, 1) and
  // the centre (0, -10). Turned forward the centre is (10, 0) again, and the result is (8, -1) to
  // (12, 1).
  const float cos_r = std::cos(rotation);
  const float sin_r = std::sin(rotation);
  for (const Vec2 corner : corners) extent.add(rotate(corner, cos_r, -sin_r));
  const BoundingBox own_axes = extent.box();
  const Vec2 half = {(own_axes.max.x - own_axes.min.x) * 0.5f, (own_axes.max.y - own_axes.min.y) * 0.5f};
  const Vec2 centre = rotate(own_axes.center(), cos_r, sin_r);
  return {{centre.x - half.x, centre.y - half.y}, {centre.x + half.x, centre.y + half.y}};
}

// The preview placement, else the stored one.
std::optional<Transform> placement_of(const ToolContext& context, EntityId entity) {
  if (auto transform = context.preview.resolve_world_transform(context.world, entity)) return transform;
  if (const auto* stored = context.world.get<Transform>(entity)) return *stored;
  return std::nullopt;
}

bool any_without_rotation(const VoskWorld& world, std::span<const EntityId> entities) {
  return std::ranges::any_of(entities, [&](EntityId entity) { return world.get<NoRotation>(entity) != nullptr; });
}

std::optional<SelectionFrame> single_frame(ToolContext& context, EntityId entity) {
  const VoskWorld& world = context.world;
  // A group is framed by its members, through selection_frame, which comes back here if only one
  // member counts. A group for which no member list is found is treated like any other entity.
  if (world.get<Group>(entity)) {
    if (const auto members = groups::group_members(context.world, entity)) return selection_frame(context, *members);
  }
  // These entities get no frame at all, so the caller adds no selection box for them.
  if (context.bounds.handles_own_selection(world, entity) || world.get<PreviewParentOnly>(entity)) {
    return std::nullopt;
  }
  const auto transform = placement_of(context, entity);
  if (!transform) return std::nullopt;
  const auto box = context.bounds.selection_bounds_with_transform(world, entity, *transform);
  if (!box) return std::nullopt;
  SelectionFrame frame;
  frame.bounds = box->bounds;
  frame.rotation = box->rotation;
  // Turning needs resize handles of some kind and no NoRotation marker.
  frame.rotatable =
      context.bounds.resize_handle_mode(world, entity) != HandleMode::None && !world.get<NoRotation>(entity);
  const auto* provider = context.bounds.provider_for(world, entity);
  const auto* local = world.get<BoundingBox>(entity);
  // The provider may place the pivot away from the entity's position, but needs the local box to
  // do so. If either is missing, the position serves as pivot.
  frame.pivot = provider && local ? provider->rotation_pivot(*transform, *local) : transform->position;
  return frame;
}

// Picks the entities whose boxes make up the frame. A single group stands for its listed members,
// but a group within a larger selection is not expanded. If the filter would leave out every
// entity, the whole selection is used, so that there is still something to frame.
std::vector<EntityId> frame_targets(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                    std::span<const EntityId> entities) {
  if (entities.size() == 1) {
    const EntityId only = entities.front();
    if (world.get<Group>(only) && world.get<GroupMembers>(only)) return groups::listed_members(world, only);
    return {only};
  }
  std::vector<EntityId> included;
  for (const EntityId entity : entities) {
    if (bounds.include_in_multi_selection_frame(world, entity)) included.push_back(entity);
  }
  if (included.empty()) return {entities.begin(), entities.end()};
  return included;
}

}  // namespace

// The angle is in radians. Turning (3, 1) about (1, 1) by 90 degrees gives dx 2 and dy 0, and so
// (1, 3). Angles below the tolerance return the point unchanged, without rounding errors.
Vec2 rotate_point(Vec2 point, Vec2 pivot, float angle) {
  if (std::fabs(angle) < kSameRotation) return point;
  const float dx = point.x - pivot.x;
  const float dy = point.y - pivot.y;
  const float cos_a = std::cos(angle);
  const float sin_a = std::sin(angle);
  return {pivot.x + dx * cos_a - dy * sin_a, pivot.y + dx * sin_a + dy * cos_a};
}

// Returns the upright box that encloses `box` once it is turned about its own centre. (0, 0) to
// (4, 2) turned by 90 degrees gives (1, -1) to (3, 3).
BoundingBox rotated_aabb(const BoundingBox& box, float rotation) {
  if (std::fabs(rotation) < kSameRotation) return box;
  Extent extent;
  for (const Vec2 corner : turned_corners(box, rotation)) extent.add(corner);
  return extent.box();
}

// The stored placement is used only if the preview has none. If the preview has a placement but
// the provider returns no box for it, the result is empty and the stored one is not tried.
std::optional<SelectionBounds> current_selection_bounds(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                        const PreviewState& preview, EntityId entity) {
  if (const auto transform = preview.resolve_world_transform(world, entity)) {
    return bounds.selection_bounds_with_transform(world, entity, *transform);
  }
  return bounds.selection_bounds(world, entity);
}

// Targets without bounds are left out, and the result is empty when none has any.
std::optional<BoundingBox> compute_selection_frame_bounds(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                          const PreviewState& preview,
                                                          std::span<const EntityId> entities) {
  std::vector<SelectionBounds> boxes;
  for (const EntityId target : frame_targets(world, bounds, entities)) {
    if (auto box = current_selection_bounds(world, bounds, preview, target)) boxes.push_back(*box);
  }
  if (boxes.empty()) return std::nullopt;

  const float first = boxes.front().rotation;
  const bool common = std::ranges::all_of(
      boxes, [first](const SelectionBounds& box) { return std::fabs(box.rotation - first) < kSameRotation; });
  float rotation = first;
  if (!common) {
    // The cache is matched against the selection as passed in, not against the expanded targets.
    // Its frame may be turned, so it is enclosed in an upright box like the normal result.
    if (const auto* cache = preview.get_custom<varkel_core::preview::SelectionFrameCache>(
            varkel_core::preview::kSelectFrameCacheKey);
        cache && cache->matches_selection(entities)) {
      return rotated_aabb(cache->bounds, cache->rotation);
    }
    rotation = 0.0f;
  }

  std::vector<Vec2> corners;
  corners.reserve(boxes.size() * 4);
  for (const SelectionBounds& box : boxes) {
    for (const Vec2 corner : turned_corners(box.bounds, box.rotation)) corners.push_back(corner);
  }
  // The corners are first framed in the shared axes, and that turned frame is then enclosed. The
  // result thus covers the corners of the frame itself, which can reach further out than those of
  // the entities.
  return rotated_aabb(frame_around(corners, rotation), rotation);
}

// The coordinates describe the box before turning, with the rotation given beside them. A group is
// not expanded into its members here.
std::optional<SelectionBox> single_selection_box(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                 const PreviewState& preview, EntityId entity) {
  if (bounds.handles_own_selection(world, entity)) return std::nullopt;
  const auto box = current_selection_bounds(world, bounds, preview, entity);
  if (!box) return std::nullopt;
  const HandleMode mode = bounds.resize_handle_mode(world, entity);
  SelectionBox frame;
  frame.handle_mode = mode;
  frame.rotation_handle = mode != HandleMode::None && !world.get<NoRotation>(entity);
  frame.x0 = box->bounds.min.x;
  frame.y0 = box->bounds.min.y;
  frame.x1 = box->bounds.max.x;
  frame.y1 = box->bounds.max.y;
  frame.rotation = box->rotation;
  return frame;
}

// Entities that the registry leaves out of multi-selection frames have no say in the rotation. If
// one entity remains after that filter, its own frame is the result, even when more are selected.
std::optional<SelectionFrame> selection_frame(ToolContext& context, std::span<const EntityId> entities) {
  if (entities.empty()) return std::nullopt;
  const VoskWorld& world = context.world;
  std::vector<EntityId> kept{entities.begin(), entities.end()};
  if (kept.size() > 1) {
    std::erase_if(kept, [&](EntityId entity) { return !context.bounds.include_in_multi_selection_frame(world, entity); });
    // With every entity filtered out, the full selection is restored so that it can still get a
    // frame.
    if (kept.empty()) kept.assign(entities.begin(), entities.end());
  }
  if (kept.size() == 1) return single_frame(context, kept.front());

  std::vector<float> rotations;
  for (const EntityId entity : kept) {
    const auto transform = placement_of(context, entity);
    // Entities without a placement or bounds do not count towards the rotation. If none counts,
    // there is no frame.
    if (!transform) continue;
    if (const auto box = context.bounds.selection_bounds_with_transform(world, entity, *transform)) {
      rotations.push_back(box->rotation);
    }
  }
  if (rotations.empty()) return std::nullopt;
  const float first = rotations.front();
  // The comparison is negated so that a NaN rotation counts as mixed and the frame falls back to
  // rotation 0, instead of passing NaN on.
  const bool mixed =
      std::ranges::any_of(rotations, [first](float r) { return !(std::fabs(r - first) < kSameRotation); });
  const float common = mixed ? 0.0f : first;

  const bool has_group =
      std::ranges::any_of(entities, [&](EntityId entity) { return world.get<Group>(entity) != nullptr; });
  std::optional<BoundingBox> box;
  float rotation = common;
  const auto* cache = context.preview.get_custom<varkel_core::preview::SelectionFrameCache>(
      varkel_core::preview::kSelectFrameCacheKey);
  // The cached frame lets a mixed selection keep a turned frame, where a fresh calculation would
  // use rotation 0. It is not used when a group is selected or when the rotations agree.
  if (!has_group && mixed && cache && cache->matches_selection(entities)) {
    box = cache->bounds;
    rotation = cache->rotation;
  } else {
    // Uses the whole selection and not `kept`, so the box also covers entities that had no say in
    // the rotation.
    box = compute_frame_bounds(context, entities, common);
  }
  if (!box) return std::nullopt;
  SelectionFrame frame;
  frame.bounds = *box;
  frame.rotation = rotation;
  frame.rotatable = handle_mode::selection_handle_mode(context, entities) != HandleMode::None &&
                    !any_without_rotation(world, entities);
  return frame;
}

// Each entity with a placement adds four corners, from the best source there is: the provider's
// box, else the local box moved and scaled into the world, else a box of no size at its position.
// The last keeps an entity without any bounds inside the frame. The result is unturned and goes
// together with `rotation`.
std::optional<BoundingBox> compute_frame_bounds(const ToolContext& context, std::span<const EntityId> entities,
                                                float rotation) {
  const VoskWorld& world = context.world;
  std::vector<Vec2> corners;
  for (const EntityId entity : entities) {
    const auto transform = placement_of(context, entity);
    if (!transform) continue;
    SelectionBounds box;
    if (const auto own = context.bounds.selection_bounds_with_transform(world, entity, *transform)) {
      box = *own;
    } else if (const auto* local = world.get<BoundingBox>(entity)) {
      box = {local->to_world(transform->position, transform->scale), transform->rotation};
    } else {
      box = {{transform->position, transform->position}, transform->rotation};
    }
    for (const Vec2 corner : turned_corners(box.bounds, box.rotation)) corners.push_back(corner);
  }
  if (corners.empty()) return std::nullopt;
  return frame_around(corners, rotation);
}

// Rebuilds the selection box among the overlays. The old one is erased first, so repeated calls do
// not pile up boxes. `box` replaces the computed bounds when given, and `rotation` is used only
// with `override_rotation`.
void update_selection_overlays(ToolContext& context, std::span<const EntityId> entities, bool override_rotation,
                               const std::optional<BoundingBox>& box, float rotation) {
  using namespace varkel_core::preview;
  PreviewState& preview = context.preview;
  bool keep_dots = false;
  if (std::ranges::any_of(preview.overlays, [](const auto& p) { return std::holds_alternative<Dot>(p); })) {
    // During a handle edit, the edited entity decides whether the connector dots stay; otherwise
    // the selection does. With no dot present the question is not asked.
    const auto* editing = preview.get_custom<varkel_core::components::handles::HandleEditPreview>(kHandleEditPreviewKey);
    keep_dots = editing ? context.bounds.preserve_connector_overlays(context.world, std::span(&editing->entity, 1),
                                                                     preview)
                        : context.bounds.preserve_connector_overlays(context.world, entities, preview);
  }
  // Dashed rectangles and highlights belong to a drag and stay, as do the dots if they were kept.
  // Everything else goes, including the earlier selection box.
  std::erase_if(preview.overlays, [keep_dots](const OverlayPrimitive& p) {
    const bool drag_preview = std::holds_alternative<DashedScreenRect>(p) || std::holds_alternative<HighlightLine>(p) ||
                              std::holds_alternative<HighlightRect>(p);
    return !(drag_preview || (keep_dots && std::holds_alternative<Dot>(p)));
  });

  const auto frame = selection_frame(context, entities);
  // Set before the early return, because overlays may have been erased even when there is no new
  // frame to show.
  preview.dirty = true;
  if (!frame) return;
  const BoundingBox shown = box.value_or(frame->bounds);
  const HandleMode mode = handle_mode::selection_handle_mode(context, entities);
  SelectionBox primitive;
  primitive.handle_mode = mode;
  // With an overridden rotation the handle can show even if the frame is not rotatable, but still
  // not without a handle mode or with a NoRotation entity in the selection.
  primitive.rotation_handle = frame->rotatable || (override_rotation && mode != HandleMode::None &&
                                                   !any_without_rotation(context.world, entities));
  primitive.x0 = shown.min.x;
  primitive.y0 = shown.min.y;
  primitive.x1 = shown.max.x;
  primitive.y1 = shown.max.y;
  primitive.rotation = override_rotation ? rotation : frame->rotation;
  primitive.pivot = frame->pivot;
  preview.overlays.emplace_back(primitive);
}

}  // namespace varkel_editor::host::selection_frame
