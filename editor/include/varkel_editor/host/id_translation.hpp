#pragma once
// Wire ids for elements created on this client: minted from the client's ordinal among
// the board's writers, registered in the world's synced-id maps, resolved back to local
// entities, and written into everything that leaves the host in place of local ids.
#include <cstdint>
#include <optional>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/history_action.hpp>

namespace varkel_editor::host::id_translation {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::entity::SyncedId;
using varkel_core::world::VoskWorld;

// The counter space of one ordinal; the formula is shared with the other clients.
inline constexpr std::uint64_t kOrdinalStride = 65536;

// The wire ids this client hands out in one world.
class WireIds {
 public:
  // The world must outlive the minter.
  explicit WireIds(VoskWorld& world) : world_(world) {}

  // Announces the client's ordinal: the counter is taken up again from the formula.
  void set_id_ordinal(std::uint64_t ordinal);
  // The next wire id to hand out, generation 1 with the counter's low 32 bits as index,
  // passing over ids the world already maps; none while no ordinal is known.
  [[nodiscard]] std::optional<SyncedId> next_synced_bits();
  // An entity owning a freshly minted wire id, or a plain empty entity without an ordinal.
  [[nodiscard]] EntityId reserve_synced_entity();
  // Gives the entity a wire id unless it has one.
  void register_synced_for_local(EntityId entity);
  // Gives wire ids to the entities spawned by the frame's pending actions.
  void register_pending_world_spawn_mappings();

  std::optional<std::uint64_t> id_ordinal;
  std::optional<std::uint64_t> next_synced_counter;

 private:
  VoskWorld& world_;
};

// The local entity that a wire id is mapped to; none for an id the world does not map, even
// when a local entity's 64-bit form happens to equal it (local ids are no wire ids).
[[nodiscard]] std::optional<EntityId> local_of_wire(const VoskWorld& world, std::uint64_t wire);

// The value to send for an entity value: values below 2^32 and entities without a wire id
// pass unchanged.
[[nodiscard]] std::uint64_t translate_out(const VoskWorld& world, std::uint64_t value);

// Rewrites the references inside a record (its type's reference paths) to wire ids.
void translate_component_refs_out(const VoskWorld& world, const ComponentRegistry* registry, Json& record);

// Rewrites a history action to wire ids: the entity and records of each forward and inverse
// command, and the entity and reference values of each document mutation (a field value
// only when the component's reference paths reach that field).
void translate_action_out(const VoskWorld& world, const ComponentRegistry* registry,
                          history_action::HistoryAction& action);

}  // namespace varkel_editor::host::id_translation
