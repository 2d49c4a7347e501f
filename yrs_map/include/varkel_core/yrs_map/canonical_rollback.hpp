#pragma once
// The canonical rollback: from the projections of the shared document before and after an
// undo, redo or native text step, the history action that pairs the step's forward world
// commands with their inverse, and the document mutations of the step. Also the two
// conversions of opening a board: a stored snapshot as spawn commands in an order that
// creates referenced entities first, and the canonical state of a local world.
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>

namespace varkel_core::yrs_map::canonical_rollback {

using component_registry::ComponentRegistry;
using entity::EntityId;
using varkel_base::json::Json;
using world::VoskWorld;
using world_command::WorldCommand;
using yrs_map::mutation::ComponentSet;
using yrs_map::mutation::YrsMutation;

// Entity id -> component type -> the whole record, ids numerically, types in byte order.
using IndexedProjection = std::map<std::uint64_t, ComponentSet>;

struct CanonicalRollback {
  // Empty, or one {"forward": [...], "inverse": [...]} action.
  std::vector<Json> actions;
  std::vector<YrsMutation> mutations;
};

[[nodiscard]] std::expected<CanonicalRollback, std::string> build_canonical_rollback(
    const ComponentRegistry& registry, const Json& before, const Json& after, const std::vector<WorldCommand>& forward);

[[nodiscard]] std::expected<IndexedProjection, std::string> index_projection(const Json& projection);

// Refuses ids below 2^32: they have no generation.
[[nodiscard]] std::expected<EntityId, std::string> valid_entity(std::uint64_t id);

// The spawn of the entity with its records in the registry's spawn order.
[[nodiscard]] std::expected<WorldCommand, std::string> spawn_command(const ComponentRegistry& registry,
                                                                     std::uint64_t id,
                                                                     const ComponentSet& components);

// The record's "type" when it is a string, else empty.
[[nodiscard]] std::string comp_type(const Json& record);

// 2 for an entity with a parent, 1 for a connector, 0 for anything else: the spawn order
// that creates what an entity refers to before it.
[[nodiscard]] int entity_priority(const Json& entity);

// The spawn commands of a snapshot's entities, in priority order. Entities without a
// numeric id or a components array are skipped; one whose command the reader refuses (an
// id without generation, a malformed record list) is skipped with a warning, so that one
// bad entity cannot keep the board from opening.
[[nodiscard]] std::vector<WorldCommand> commands_from_snapshot(const Json& snapshot);

// {"entities": [...]} of the world's synced, materialised entities, references rewritten
// to synced ids, ascending by id.
[[nodiscard]] Json state_from_world(VoskWorld& world, const ComponentRegistry& registry);

}  // namespace varkel_core::yrs_map::canonical_rollback
