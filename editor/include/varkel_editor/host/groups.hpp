#pragma once
// Group entities: the box of a group in its own frame from its members' world boxes, the
// bounds provider that answers for groups, and the per-frame upkeep of group boxes.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_editor::host::groups {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::world::VoskWorld;

// The EntityType of a plain group, which may as well have none: any other kind on a group
// makes it a container, a group-like element of that kind.
inline constexpr std::string_view kPlainGroupKind = "group";

// The union of the members' world boxes mapped into the group's frame; none without a
// member list or when no member has world bounds.
[[nodiscard]] std::optional<BoundingBox> compute_group_bounds(const VoskWorld& world,
                                                              const BoundsProviderRegistry& bounds, EntityId group);

// The group's members without repeats: first the live entries of its GroupMembers list,
// in list order, that name the group back, then every other entity naming the group, in
// storage order. None when it has none.
[[nodiscard]] std::optional<std::vector<EntityId>> group_members(VoskWorld& world, EntityId group);

// The entries of the group's GroupMembers list that carry a GroupMember, in list order;
// empty without a list.
[[nodiscard]] std::vector<EntityId> listed_members(const VoskWorld& world, EntityId group);

// The groups whose GroupMembers list names an entity that is gone or no longer carries a
// GroupMember, in storage order.
[[nodiscard]] std::vector<EntityId> groups_with_stale_members(const VoskWorld& world);

// Drops from the group's GroupMembers list the entries that are gone or no longer carry a
// GroupMember, keeping the order of the rest.
void prune_member_list(VoskWorld& world, EntityId group);

// A group without a stored box is given the one its members make, when they make one; the
// world's own upkeep (no commit). Logged with whether it was inserted; nothing for other
// entities or a group that has its box.
void ensure_group_bounds(VoskWorld& world, const BoundsProviderRegistry& bounds, EntityId group);

// Keeps every group consistent with its members: drops members that are gone or no longer
// belong, gives a group without placement the identity one, and stores a changed box.
void refresh_group_bounds(VoskWorld& world, const BoundsProviderRegistry& bounds);

// A group is its stored box under its placement, with edges and turned frames as for any
// element, and is edited as a whole.
class GroupBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] std::vector<EntityId> handle_edit_related_entities(const VoskWorld& world,
                                                                   EntityId group) const override;
};

}  // namespace varkel_editor::host::groups
