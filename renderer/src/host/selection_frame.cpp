/*
 * Computes the box drawn around a selection and the handle box of a single entity. Bounds come
 * from the provider registry, with a transform from the running preview taking precedence over the
 * stored one. compute_selection_frame_bounds picks the entities that count, turns their boxes into
 * corner points and takes the extent of those, along a shared rotation if there is one. Its result
 * is always axis-aligned; only single_selection_box keeps box and rotation apart.
 */
#include <varkel_renderer/host/selection_frame.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <varkel_core/components/core.hpp>

namespace varkel_renderer::host::selection_frame {

using varkel_core::Vec2;
using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::NoRotation;

namespace {

// Takes cosine and sine so that one pair serves many points. Passing -sin_r turns the other way,
// which is how the frame code undoes a rotation.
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

// Starts inverted, so the first point added sets both ends. With no points the box stays inverted
// and infinite, so callers add at least one.
struct Extent {
  Vec2 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

  void add(Vec2 p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y)};
  }
  [[nodiscard]] BoundingBox box() const { return {min, max}; }
};

// A lone group is framed by its members that carry GroupMember, and this list may be empty. For
// several entities the registry may leave some out.
std::vector<EntityId> frame_targets(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                    std::span<const EntityId> entities) {
  if (entities.size() == 1) {
    const EntityId only = entities.front();
    const auto* members = world.get<GroupMembers>(only);
    if (world.get<Group>(only) && members) {
      std::vector<EntityId> out;
      for (const EntityId member : members->members) {
        if (world.get<GroupMember>(member)) out.push_back(member);
      }
      return out;
    }
    return {only};
  }
  std::vector<EntityId> included;
  for (const EntityId entity : entities) {
    if (bounds.include_in_multi_selection_frame(world, entity)) included.push_back(entity);
  }
  // If every entity was left out, all of them count, so the selection still has a frame.
  if (included.empty()) return {entities.begin(), entities.end()};
  return included;
}

}  // namespace

// For the box (0,0)-(4,2) and a quarter turn, the centre (2,1) stays put and the half sizes 2 and
// 1 swap, giving (1,-1)-(3,3).
BoundingBox rotated_aabb(const BoundingBox& box, float rotation) {
  if (std::fabs(rotation) < kSameRotation) return box;
  Extent extent;
  for (const Vec2 corner : turned_corners(box, rotation)) extent.add(corner);
  return extent.box();
}

std::optional<SelectionBounds> current_selection_bounds(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                        const PreviewState& preview, EntityId entity) {
  if (const auto transform = preview.resolve_world_transform(world, entity)) {
    return bounds.selection_bounds_with_transform(world, entity, *transform);
  }
  return bounds.selection_bounds(world, entity);
}

// Returns nothing when no target has bounds, which includes an empty selection.
std::optional<BoundingBox> compute_selection_frame_bounds(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                          const PreviewState& preview,
                                                          std::span<const EntityId> entities) {
  std::vector<SelectionBounds> boxes;
  for (const EntityId target : frame_targets(world, bounds, entities)) {
    if (auto box = current_selection_bounds(world, bounds, preview, target)) boxes.push_back(*box);
  }
  if (boxes.empty()) return std::nullopt;

  // Rotations are compared with the first one as plain numbers, so angles a full turn apart count
  // as different.
  const float first = boxes.front().rotation;
  const bool common = std::ranges::all_of(
      boxes, [first](const SelectionBounds& box) { return std::fabs(box.rotation - first) < kSameRotation; });
  float rotation = first;
  if (!common) {
    // With mixed rotations there is no shared axis to follow. A cached frame for this same
    // selection supplies its bounds and rotation instead; otherwise the frame falls back to the
    // world axes.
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
  Extent extent;
  if (std::fabs(rotation) < kSameRotation) {
    for (const Vec2 corner : corners) extent.add(corner);
    return extent.box();
  }
  const float cos_r = std::cos(rotation);
  const float sin_r = std::sin(rotation);
  // Turns the corners back by the shared rotation, so that the extent is measured along the boxes'
  // own axes. A single box (0,0)-(4,2) at a quarter turn gives the extent (-1,-3)-(3,-1) here.
  for (const Vec2 corner : corners) extent.add(rotate(corner, cos_r, -sin_r));
  const BoundingBox own_axes = extent.box();
  const Vec2 half = {(own_axes.max.x - own_axes.min.x) * 0.5f, (own_axes.max.y - own_axes.min.y) * 0.5f};
  // The centre was measured in turned-back axes and has to return to world space, while the half
  // sizes don't change. In the example (1,-2) becomes (2,1), and with halves 2 and 1 the frame is
  // (0,0)-(4,2) again.
  const Vec2 centre = rotate(own_axes.center(), cos_r, sin_r);
  const BoundingBox frame{{centre.x - half.x, centre.y - half.y}, {centre.x + half.x, centre.y + half.y}};
  return rotated_aabb(frame, rotation);
}

// Empty when the entity draws its own selection or has no bounds.
std::optional<SelectionBox> single_selection_box(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                 const PreviewState& preview, EntityId entity) {
  if (bounds.handles_own_selection(world, entity)) return std::nullopt;
  const auto box = current_selection_bounds(world, bounds, preview, entity);
  if (!box) return std::nullopt;
  const std::uint8_t mode = bounds.resize_handle_mode(world, entity);
  SelectionBox frame;
  frame.handle_mode = mode;
  // The rotation handle needs resize handles to be shown at all and no NoRotation on the entity.
  frame.rotation_handle = mode != varkel_core::preview::kHandlesNone && !world.get<NoRotation>(entity);
  // The corners are those before turning; the rotation is passed separately for the drawing side
  // to apply.
  frame.x0 = box->bounds.min.x;
  frame.y0 = box->bounds.min.y;
  frame.x1 = box->bounds.max.x;
  frame.y1 = box->bounds.max.y;
  frame.rotation = box->rotation;
  return frame;
}

}  // namespace varkel_renderer::host::selection_frame
