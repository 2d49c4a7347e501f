#pragma once
// The primitive writes every local commit is built from. Each works inside the caller's
// write transaction; entities is the root map "entities", components an entity's
// "components" map. Entities and components are never removed, only marked dead.
#include <optional>
#include <string>
#include <string_view>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include <varkel_core/yrs_map/structural_text_writer.hpp>

namespace varkel_core::yrs_map::apply {

using component_mode::YrsComponentMode;
using entity::SyncedId;

// The key of an entity in "entities": its wire id in decimal.
[[nodiscard]] std::string entity_key(SyncedId id);

// The map's "alive" flag; none when missing or not a boolean.
[[nodiscard]] std::optional<bool> read_alive(const crdt::TransactionView& txn, const crdt::Map& map);

// A new entity map under the key, replacing whatever was there; returns its empty
// "components" map.
crdt::Map insert_fresh_entity(crdt::Transaction& txn, crdt::Map entities, const std::string& key, bool alive);

// The entity's "components" map, creating a live entity when the id is new. A dead entity
// stays dead: writes into it land in its components.
crdt::Map ensure_entity_for_write(crdt::Transaction& txn, crdt::Map entities, SyncedId id);

struct CreatedEntity {
  crdt::Map components;
  bool replaced = false;  // a dead (or malformed) entity map was replaced by a fresh one
};

// A live entity: an existing live one is kept, anything else under the key is replaced.
CreatedEntity create_entity(crdt::Transaction& txn, crdt::Map entities, SyncedId id);

// The "components" map of a live entity; none for an absent or dead one.
std::optional<crdt::Map> live_components(crdt::Transaction& txn, crdt::Map entities, SyncedId id);

// A live instance of the type: a live one is returned as it is (its mode unchecked),
// otherwise a fresh one of the mode replaces it.
crdt::Map ensure_live_instance(crdt::Transaction& txn, crdt::Map components, std::string_view type,
                               YrsComponentMode mode);

// Marks the instance dead; without one, writes a dead instance carrying the empty shell of
// the type's mode.
void remove_component(crdt::Transaction& txn, crdt::Map components, std::string_view type,
                      const schema::YrsSchema& schema, const StructuralTextWriter& text);

// Writes a whole component record as a fresh instance, replacing any previous one. Onto a
// live structural text instance (unless forced) only the box fields are written, by the
// structural text writer.
[[nodiscard]] ModelResult<> write_whole_component(crdt::Transaction& txn, crdt::Map components,
                                                  const varkel_base::json::Json& record, bool force,
                                                  const schema::YrsSchema& schema, const StructuralTextWriter& text);

}  // namespace varkel_core::yrs_map::apply
