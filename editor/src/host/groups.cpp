/*
 * Computes the bounds of groups from their members, keeps member lists and stored boxes up to
 * date, and answers geometry queries for a group. Membership is held twice: as a list on the group
 * and as a GroupMember on the member that names its group. The functions here differ in which side
 * they believe. A refresh prunes the list first, then derives the box in the group's own frame
 * from the members' world boxes and stores it when it changed.
 */
#include <varkel_editor/host/groups.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>

namespace varkel_editor::host::groups {

using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;

namespace {

// Below these a scale or a rotation counts as none.
constexpr float kScaleEpsilon = 0.0001f;
constexpr float kRotationEpsilon = 0.0001f;

// The member's world box in the group's frame.
BoundingBox to_group_frame(const BoundingBox& box, const Transform& group) {
  // Scale must be exactly 1 here while rotation has a tolerance; for such groups a subtraction is
  // enough and the trigonometry is skipped.
  const bool plain = group.scale.x == 1.0f && group.scale.y == 1.0f && std::fabs(group.rotation) < kRotationEpsilon;
  if (plain) {
    return {{box.min.x - group.position.x, box.min.y - group.position.y},
            {box.max.x - group.position.x, box.max.y - group.position.y}};
  }
  // A scale near zero is treated as 1, which keeps the division from producing infinities or NaN
  // in the box.
  const float inv_x = std::fabs(group.scale.x) < kScaleEpsilon ? 1.0f : 1.0f / group.scale.x;
  const float inv_y = std::fabs(group.scale.y) < kScaleEpsilon ? 1.0f : 1.0f / group.scale.y;
  const float cos_r = std::cos(group.rotation);
  const float sin_r = std::sin(group.rotation);
  const Vec2 centre = box.center();
  const Vec2 size = box.size();
  const float hw = size.x * 0.5f;
  const float hh = size.y * 0.5f;
  // An inverted infinite box lets the first corner set both ends.
  BoundingBox local{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const Vec2 corner : {Vec2{centre.x - hw, centre.y - hh}, Vec2{centre.x + hw, centre.y - hh},
                            Vec2{centre.x + hw, centre.y + hh}, Vec2{centre.x - hw, centre.y + hh}}) {
    const float dx = corner.x - group.position.x;
    const float dy = corner.y - group.position.y;
    // Undoes the group's transform in reverse order: position, then rotation, then scale. With the
    // group at (10, 0), turned 90 degrees and scaled by 2, the world corner (10, 4) has dx 0 and
    // dy 4 and lands at (2, 0). All four corners are needed, since rotation or a negative scale
    // can change which one is the extreme.
    const float x = (cos_r * dx + sin_r * dy) * inv_x;
    const float y = (cos_r * dy - sin_r * dx) * inv_y;
    local.min = {std::fmin(local.min.x, x), std::fmin(local.min.y, y)};
    local.max = {std::fmax(local.max.x, x), std::fmax(local.max.y, y)};
  }
  return local;
}

}  // namespace

// Unites the member boxes in the group's frame, going by the group's list alone and not by the
// members' GroupMember. Members that are gone or have no bounds are skipped. The result is empty
// when there is no list or no member yields a box, so callers must tell that apart from a box of
// zero size.
std::optional<BoundingBox> compute_group_bounds(const VoskWorld& world, const BoundsProviderRegistry& bounds,
                                                EntityId group) {
  const GroupMembers* members = world.get<GroupMembers>(group);
  if (!members) return std::nullopt;
  const Transform* stored = world.get<Transform>(group);
  // A group without a Transform is measured as if it had a default one.
  const Transform placement = stored ? *stored : Transform{};
  std::optional<BoundingBox> result;
  for (const EntityId member : members->members) {
    if (!world.contains(member)) continue;
    const auto box = bounds.world_bounds(world, member);
    if (!box) continue;
    const BoundingBox local = to_group_frame(*box, placement);
    result = result ? BoundingBox{{std::fmin(result->min.x, local.min.x), std::fmin(result->min.y, local.min.y)},
                                  {std::fmax(result->max.x, local.max.x), std::fmax(result->max.y, local.max.y)}}
                    : local;
  }
  return result;
}

// Reconciles both sides of the membership. Listed members come first, in list order and without
// repeats, provided their own GroupMember names this group; entities that name the group but are
// not listed follow. If A, B and C all name the group and the list is A, B, A, the result is A, B,
// C. An empty outcome is returned as nullopt, never as an empty vector.
std::optional<std::vector<EntityId>> group_members(VoskWorld& world, EntityId group) {
  std::vector<EntityId> out;
  const auto names_group = [&](EntityId entity) {
    const auto* member = world.get<GroupMember>(entity);
    return member && member->group == group;
  };
  if (const auto* members = world.get<GroupMembers>(group)) {
    for (const EntityId member : members->members) {
      if (world.contains(member) && names_group(member) && std::ranges::find(out, member) == out.end()) {
        out.push_back(member);
      }
    }
  }
  // Fixes the length of the listed part, so the search below covers just that prefix and not the
  // entries appended during the walk.
  const std::size_t listed = out.size();
  world.each<GroupMember>([&](EntityId entity, GroupMember& member) {
    if (member.group == group && std::ranges::find(out.begin(), out.begin() + listed, entity) == out.begin() + listed) {
      out.push_back(entity);
    }
  });
  if (out.empty()) return std::nullopt;
  return out;
}

// Looser than group_members: it asks only that a listed entity has some GroupMember, whichever
// group that names, and it keeps repeats.
std::vector<EntityId> listed_members(const VoskWorld& world, EntityId group) {
  std::vector<EntityId> out;
  if (const auto* members = world.get<GroupMembers>(group)) {
    for (const EntityId member : members->members) {
      if (world.get<GroupMember>(member)) out.push_back(member);
    }
  }
  return out;
}

namespace {

// A member whose GroupMember names a different group does not count as stale, so pruning leaves it
// in the list.
bool stale_member(const VoskWorld& world, EntityId member) {
  return !world.contains(member) || world.get<GroupMember>(member) == nullptr;
}

}  // namespace

std::vector<EntityId> groups_with_stale_members(const VoskWorld& world) {
  std::vector<EntityId> out;
  world.each<Group>([&](EntityId group, const Group&) {
    const auto* members = world.get<GroupMembers>(group);
    if (members && std::ranges::any_of(members->members, [&](EntityId m) { return stale_member(world, m); })) {
      out.push_back(group);
    }
  });
  return out;
}

void prune_member_list(VoskWorld& world, EntityId group) {
  const auto* members = world.get<GroupMembers>(group);
  // Checking first avoids patching the component when nothing would be removed.
  if (!members || std::ranges::none_of(members->members, [&](EntityId m) { return stale_member(world, m); })) return;
  (void)world.patch<GroupMembers>(group, [&](GroupMembers& list) {
    std::erase_if(list.members, [&](EntityId member) { return stale_member(world, member); });
  });
}

void ensure_group_bounds(VoskWorld& world, const BoundsProviderRegistry& bounds, EntityId group) {
  // Fills in a missing box only; one that is already stored is left as it is, even if the members
  // have moved since. Recomputing is the job of refresh_group_bounds.
  if (world.get<Group>(group) == nullptr || world.get<BoundingBox>(group) != nullptr) return;
  const auto box = compute_group_bounds(world, bounds, group);
  if (box) world.put(group, *box);
  varkel_base::log::logger("varkel_editor::host")
      ->info("host.ensure_group_bounds entity={} inserted_bounds={}", group.to_bits(), box.has_value());
}

void refresh_group_bounds(VoskWorld& world, const BoundsProviderRegistry& bounds) {
  // The ids are collected before any work because the loop below adds and changes components,
  // which should not happen while the world is being iterated.
  std::vector<EntityId> groups;
  world.each<Group>([&](EntityId group, Group&) { groups.push_back(group); });
  for (const EntityId group : groups) {
    prune_member_list(world, group);
    if (!world.get<Transform>(group)) world.put(group, Transform{});
    const auto box = compute_group_bounds(world, bounds, group);
    // A group with no measurable members keeps whatever box it had.
    if (!box) continue;
    const BoundingBox* stored = world.get<BoundingBox>(group);
    // Writing only on a difference keeps a refresh of unchanged groups from touching their boxes.
    if (!stored || !(*stored == *box)) world.put(group, *box);
  }
}

BoundingBox GroupBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  return local.to_world_rotated(transform.position, transform.scale, transform.rotation);
}

bool GroupBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const BoundingBox box = local.to_world(transform.position, transform.scale);
  // This tolerance comes from the core bounds code, not from the constant of the same name at the
  // top.
  if (std::fabs(transform.rotation) < varkel_core::components::bounds::kRotationEpsilon) {
    return box.contains_point(point.x, point.y);
  }
  const Vec2 c = box.center();
  const float dx = point.x - c.x;
  const float dy = point.y - c.y;
  const float cos_r = std::cos(transform.rotation);
  const float sin_r = std::sin(transform.rotation);
  // Turns the point back around the box centre instead of rotating the box. For a box from (0, 0)
  // to (4, 2) after placement, turned 90 degrees, the point (2, 2.5) maps to (3.5, 1) and hits,
  // though it lies outside the unrotated box.
  return box.contains_point(cos_r * dx + sin_r * dy + c.x, -sin_r * dx + cos_r * dy + c.y);
}

Vec2 GroupBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  // This is the same centre hit_test turns around; the two must stay in step.
  return local.to_world(transform.position, transform.scale).center();
}

SelectionBounds GroupBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  // The box is left unrotated and the angle travels beside it, so it must not be swapped for the
  // result of world_bounds, which already includes the rotation.
  return {local.to_world(transform.position, transform.scale), transform.rotation};
}

std::vector<EntityId> GroupBoundsProvider::handle_edit_related_entities(const VoskWorld&, EntityId group) const {
  // Names the group alone; its members are not added.
  return {group};
}

}  // namespace varkel_editor::host::groups
