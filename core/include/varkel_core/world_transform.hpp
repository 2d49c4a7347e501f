#pragma once
// An entity's placement in board coordinates, composed along its chain of Parent links.
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::world_transform {

using components::Transform;
using world::EntityId;
using world::VoskWorld;

// Placements that stand in for the stored Transform of some entities (a drag in progress).
using TransformOverrides = boost::unordered_flat_map<EntityId, Transform, std::hash<EntityId>>;

// What a link whose parent has no placement gives: the child keeps its own placement,
// or the child has none either.
enum class UnresolvedParent { KeepOwn, Unresolved };

// A child's placement composed onto its parent's world placement: the child's position is
// taken relative to the parent's, scaled by the parent's scale, and turned by the parent's
// rotation about the centre of the parent's own box (parent_box_center, (0, 0) without one).
[[nodiscard]] Transform compose_with_parent(const Transform& local, const Transform& parent_world,
                                            Vec2 parent_box_center);

// The world placement of an entity, its stored Transform composed with its parents'. None
// only when the entity itself has no Transform; a parent without one (or gone) leaves the
// child's own placement.
[[nodiscard]] std::optional<Transform> resolve_world_transform(const VoskWorld& world, EntityId entity);

// The chain walk behind both world-placement questions. Overrides, when given, are taken
// before the stored Transform at every level. Parent links come from outside data, so the
// walk is iterative and a link back to an entity already on the chain counts as a parent
// without a placement: a cycle ends, and a chain of any depth resolves without recursion.
[[nodiscard]] std::optional<Transform> resolve_parent_chain(const VoskWorld& world, EntityId entity,
                                                            const TransformOverrides* overrides,
                                                            UnresolvedParent policy);

}  // namespace varkel_core::world_transform
