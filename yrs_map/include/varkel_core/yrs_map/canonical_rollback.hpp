#pragma once
// The canonical rollback: from the projections of the shared document before and after an
// undo, redo or native text step, the history action that pairs the step's forward world
// commands with their inverse, and the document mutations of the step. Also the two
// conversions of opening a board: a stored snapshot as spawn commands in an order that
// creates referenced entities first, and the canonical state of a local world.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/projection.hpp>

namespace varkel_core::yrs_map::canonical_rollback {

using component_registry::ComponentRegistry;
using entity::EntityId;
using entity_index::ComponentMap;
using entity_index::IndexError;
using varkel_base::json::Json;
using world::VoskWorld;
using world_command::WorldCommand;
using yrs_map::mutation::YrsMutation;

struct CanonicalRollback {
  // Empty, or one {"forward": [...], "inverse": [...]} action.
  std::vector<Json> actions;
  std::vector<YrsMutation> mutations;
};

struct RollbackError {
  enum class Kind : std::uint8_t {
    Projection,               // projection: why a projection is not canonical
    NotExactlyRepresentable,  // entity: its change has no exact document mutations
  };
  Kind kind = Kind::Projection;
  IndexError projection{};
  std::uint64_t entity = 0;

  [[nodiscard]] static RollbackError from(IndexError error) { return {Kind::Projection, std::move(error), 0}; }
  friend bool operator==(const RollbackError&, const RollbackError&) = default;
};

// "canonical rollback for entity 4294967297 is not exactly representable", or the
// projection's own message.
[[nodiscard]] std::string message(const RollbackError& error);

// Both projections are read strictly (entity_index::index_strict).
[[nodiscard]] std::expected<CanonicalRollback, RollbackError> build_canonical_rollback(
    const ComponentRegistry& registry, const Json& before, const Json& after, const std::vector<WorldCommand>& forward);

// The spawn of the entity with its records in the registry's spawn order.
[[nodiscard]] WorldCommand spawn_command(const ComponentRegistry& registry, EntityId entity,
                                         const ComponentMap& components);

// The record's "type" when it is a string, else empty.
[[nodiscard]] std::string comp_type(const Json& record);

// 2 for an entity with a parent, 1 for a connector, 0 for anything else: the spawn order
// that creates what an entity refers to before it.
[[nodiscard]] int entity_priority(const Json& entity);

// The spawn commands of a snapshot's entities, in priority order. Entities without a
// numeric id or a components array are skipped; one whose command the reader refuses (an
// id without generation, a malformed record list) is skipped with a warning, so that one
// bad entity cannot keep the board from opening. The records move into the commands: a
// caller done with its snapshot hands it over instead of having it copied.
[[nodiscard]] std::vector<WorldCommand> commands_from_snapshot(Json snapshot);

// As commands_from_snapshot, from the projection's entities; one whose id has no
// generation is skipped with a warning.
[[nodiscard]] std::vector<WorldCommand> commands_from_entities(std::vector<projection::EntityRecords> entities);

// {"entities": [...]} of the world's synced, materialised elements, references rewritten
// to synced ids, ascending by id. An element has an "entity_type" record, or a kind that
// names its records and at least one of them.
[[nodiscard]] Json state_from_world(const VoskWorld& world, const ComponentRegistry& registry);

}  // namespace varkel_core::yrs_map::canonical_rollback
