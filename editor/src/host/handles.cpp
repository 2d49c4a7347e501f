/*
 * Finds the handle under the pointer, be it a resize handle, the rotation handle or one that a
 * bounds provider offers for an entity. Resize and rotation handles are placed from the selection
 * frame after it is turned about its pivot. Their pixel sizes are divided by the zoom, so they
 * keep their size on screen while the comparison is made in board units. pick_handle asks a lone
 * selected entity first, then its group members, and only then the entities around the pointer.
 */
#include <varkel_editor/host/handles.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/handle_mode.hpp>
#include <varkel_editor/host/picking.hpp>

namespace varkel_editor::host::handles {

using varkel_core::components::BoundingBox;
using varkel_core::components::GroupMember;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;
using selection_frame::rotate_point;

namespace {

// cos 45°, the diagonal's share on each axis.
constexpr float kDiagonal = 0.70710677f;

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

Vec2 midpoint(Vec2 a, Vec2 b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// A frame without a pivot of its own turns about the centre of its bounds.
Vec2 pivot_of(const SelectionFrame& frame) { return frame.pivot.value_or(frame.bounds.center()); }

// Top-left, top-right, bottom-right, bottom-left, turned with the frame.
std::array<Vec2, 4> frame_corners(const SelectionFrame& frame) {
  // The bounds are stored unturned. The callers index the result by position, with 3 as the
  // bottom-left, so the order must hold.
  const BoundingBox& b = frame.bounds;
  const Vec2 pivot = pivot_of(frame);
  return {rotate_point(b.min, pivot, frame.rotation), rotate_point({b.max.x, b.min.y}, pivot, frame.rotation),
          rotate_point(b.max, pivot, frame.rotation), rotate_point({b.min.x, b.max.y}, pivot, frame.rotation)};
}

// pick_handle demands this flag of every hit except one on the lone selected entity itself.
bool pickable_unselected(const HandleHit& hit) { return (hit.flags & kHandlePickableUnselected) != 0; }

}  // namespace

CursorStyle cursor(ResizeHandle handle) {
  switch (handle) {
    case ResizeHandle::TopLeft:
    case ResizeHandle::BottomRight: return CursorStyle::NwseResize;
    case ResizeHandle::Top:
    case ResizeHandle::Bottom: return CursorStyle::NsResize;
    case ResizeHandle::TopRight:
    case ResizeHandle::BottomLeft: return CursorStyle::NeswResize;
    case ResizeHandle::Right:
    case ResizeHandle::Left: return CursorStyle::EwResize;
  }
  return CursorStyle::Default;
}

// Gives the handle nearest to the pointer within the radius, or nothing when there is no frame or
// the mode is None.
std::optional<ResizeHandle> hit_test_resize_handle(ToolContext& context, Vec2 pointer) {
  const auto& selection = context.preview.selection;
  const auto frame = selection_frame::selection_frame(context, selection);
  if (!frame) return std::nullopt;
  const HandleMode mode = handle_mode::selection_handle_mode(context, selection);
  if (mode == HandleMode::None) return std::nullopt;

  const auto corners = frame_corners(*frame);
  // At zoom 2 the radius covers half as many board units as at zoom 1. The floor on the zoom keeps
  // a zoom near zero from making the radius huge.
  const float radius = kResizeHandleRadiusPx / std::fmax(context.input.zoom, kMinHandleZoom);
  std::optional<ResizeHandle> best;
  float best_distance = 0.0f;
  const auto offer = [&](ResizeHandle handle, Vec2 point) {
    const float d = distance(point, pointer);
    // The strict comparison keeps the earlier offer on a tie. In a frame shrunk to a point all
    // handles coincide, and with corners and edges shown TopLeft wins.
    if (d <= radius && (!best || d < best_distance)) {
      best = handle;
      best_distance = d;
    }
  };
  if (mode != HandleMode::EdgesOnly) {
    offer(ResizeHandle::TopLeft, corners[0]);
    offer(ResizeHandle::TopRight, corners[1]);
    offer(ResizeHandle::BottomRight, corners[2]);
    offer(ResizeHandle::BottomLeft, corners[3]);
    if (mode == HandleMode::CornersOnly) return best;
  }
  // The midpoints are taken between corners already turned, so they need no rotation of their own.
  offer(ResizeHandle::Top, midpoint(corners[0], corners[1]));
  offer(ResizeHandle::Right, midpoint(corners[1], corners[2]));
  offer(ResizeHandle::Bottom, midpoint(corners[2], corners[3]));
  offer(ResizeHandle::Left, midpoint(corners[3], corners[0]));
  return best;
}

Vec2 rotation_handle_center(const SelectionFrame& frame, float zoom) {
  const float z = std::fmax(zoom, kMinHandleZoom);
  const Vec2 corner = frame_corners(frame)[3];
  // The handle lies diagonally outside the bottom-left corner. If the offset were 20 pixels, zoom
  // 2 would make it 10 units, about 7.07 to the left and 7.07 down before the frame's rotation.
  const float reach = kRotationHandleOffsetPx / z * kDiagonal;
  // This is a direction, so it turns about the origin; the corner has already been turned about
  // the pivot.
  const Vec2 offset = rotate_point({-reach, reach}, {0.0f, 0.0f}, frame.rotation);
  return {corner.x + offset.x, corner.y + offset.y};
}

bool hit_test_rotation_handle(ToolContext& context, Vec2 pointer) {
  const auto frame = selection_frame::selection_frame(context, context.preview.selection);
  if (!frame || !frame->rotatable) return false;
  const float z = std::fmax(context.input.zoom, kMinHandleZoom);
  return distance(rotation_handle_center(*frame, context.input.zoom), pointer) <= kRotationHandleRadiusPx / z;
}

std::optional<std::pair<EntityId, HandleHit>> pick_handle(ToolContext& context, Vec2 pointer) {
  auto& world = context.world;
  const float zoom = context.input.zoom;
  // A copy, so the selection tested below stays the same for the whole pick.
  const std::vector<EntityId> selection = context.preview.selection;
  const auto selected = [&](EntityId entity) { return std::ranges::find(selection, entity) != selection.end(); };

  if (selection.size() == 1) {
    const EntityId only = selection.front();
    // A lone selected entity may answer with a handle that lacks the flag. Among its members the
    // first flagged hit in list order wins, without comparing pick keys.
    if (const auto hit = context.bounds.hit_test_handle(world, only, pointer, zoom)) return std::pair{only, *hit};
    if (const auto members = groups::group_members(world, only)) {
      for (const EntityId member : *members) {
        const auto hit = context.bounds.hit_test_handle(world, member, pointer, zoom);
        if (hit && pickable_unselected(*hit)) return std::pair{member, *hit};
      }
    }
  }

  const float reach = kPluginHandleReachPx / std::fmax(zoom, kMinPluginHandleZoom);
  std::vector<EntityId> asked;
  std::vector<EntityId> groups_asked;
  world.each<BoundingBox, Transform>([&](EntityId entity, BoundingBox& local, Transform& transform) {
    // A lone selected entity was already asked above, and in a larger selection the selected
    // entities are not asked at all. Entities with a parent are left out as well.
    if (selected(entity) || world.get<Parent>(entity)) return;
    if (const auto* member = world.get<GroupMember>(entity)) {
      // One member stands in for each selected group, the first that the walk meets, and it is
      // asked whatever its distance. Members of groups that are not selected are left out.
      if (!selected(member->group) || std::ranges::find(groups_asked, member->group) != groups_asked.end()) return;
      groups_asked.push_back(member->group);
      asked.push_back(entity);
      return;
    }
    const Vec2 centre = local.to_world_rotated(transform.position, transform.scale, transform.rotation).center();
    const float dx = centre.x - pointer.x;
    const float dy = centre.y - pointer.y;
    if (dx * dx + dy * dy > reach * reach) return;
    asked.push_back(entity);
  });

  std::optional<std::pair<EntityId, HandleHit>> best;
  picking::PickKey best_key;
  for (const EntityId entity : asked) {
    const auto hit = context.bounds.hit_test_handle(world, entity, pointer, zoom);
    if (!hit || !pickable_unselected(*hit)) continue;
    const picking::PickKey key = picking::pick_key(world, entity);
    // The highest pick key decides, not the nearest handle; on equal keys the first one found
    // stays.
    if (!best || key > best_key) {
      best = std::pair{entity, *hit};
      best_key = key;
    }
  }
  return best;
}

}  // namespace varkel_editor::host::handles
