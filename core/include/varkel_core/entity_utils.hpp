#pragma once
// Despawn cascades: removing an entity together with its children, group
// members, factory-declared linked entities and the same-board links that point at it,
// and sweeping away orphans. None of them reports an error; failed despawns are passed over.
//
// Links between entities come from other users' data and may form cycles (a group that
// lists itself, a child that is its parent's parent) or very long chains: every walk here
// is iterative and visits each entity at most once.
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::entity_utils {

using component_registry::ComponentRegistry;
using entity::EntityId;
using world::VoskWorld;

// Despawns every entity whose Parent is `parent`, in query order. Not recursive.
void despawn_children(VoskWorld& world, EntityId parent);

// Despawns the entity, its group's members and its children, depth first: members first,
// then children (each fully before the next), the entity last. An entity reached a second
// time (through a cycle) is not visited again.
void despawn_with_children(VoskWorld& world, EntityId entity);

// Appends to `out` every entity that despawn_with_registry would despawn for `entity`, in
// that order (post-order, the starting entity last, none twice). The world is not changed.
void collect_despawn_targets_with_registry(VoskWorld& world, const ComponentRegistry& registry, EntityId entity,
                                           std::vector<EntityId>& out);

// Despawns collect_despawn_targets_with_registry's list in order and cuts the same-board
// links that point at its members.
void despawn_with_registry(VoskWorld& world, const ComponentRegistry& registry, EntityId entity);

// Despawns children whose parent is gone and owned group members whose group is gone,
// one level per pass, until a pass finds nothing.
void cleanup_orphan_children(VoskWorld& world);

}  // namespace varkel_core::entity_utils
