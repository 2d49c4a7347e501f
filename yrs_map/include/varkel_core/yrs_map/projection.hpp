#pragma once
// The shared document read back as component records: an entity as
// {"components": [record, ...], "id": wire id}, the document as {"entities": [...]}.
// Dead entities and removed components are left out; entities come in ascending id order
// and components in byte order of their type, so equal content projects to equal JSON.
//
// A record's "type" is always its components key: a "type" entry of "fields" is ignored,
// and so is a "blocks" entry of a structural text instance, whose blocks come from its
// content. The projection never writes to the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <crdt/doc.hpp>
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map::projection {

using varkel_base::json::Json;

// The id an "entities" key names: only the decimal form the writers use, since a key with
// a sign or leading zeros would name an id a second time.
[[nodiscard]] std::optional<std::uint64_t> entity_id_of_key(std::string_view key);

// The live entity's object, none for a dead one. The first malformed component fails it.
[[nodiscard]] ModelResult<std::optional<Json>> project_entity(const crdt::TransactionView& txn, std::uint64_t id,
                                                              const crdt::Map& entity);

// The whole document; the first malformed entity or component fails it. Takes a read
// transaction of its own: the caller must not hold a write transaction on the document.
[[nodiscard]] ModelResult<Json> doc_to_snapshot(const crdt::Doc& doc);

// An entity or component that could not be read. It is unreadable, not absent: whoever
// compares projections must leave what the world holds of it alone.
struct Unreadable {
  std::string entity_key;            // its key in "entities"
  std::optional<std::uint64_t> id;   // none when the key is no entity id
  std::optional<std::string> component_type;  // none when the whole entity is unreadable
  ModelError error;
};

[[nodiscard]] std::string describe(const Unreadable& unreadable);

// The projection that one bad write of any peer cannot stop: unreadable entities and
// components are left out, recorded and logged once each, and the rest is projected.
struct SkippingSnapshot {
  Json snapshot;
  std::vector<Unreadable> unreadable;
};

// As project_entity; an unreadable entity gives none and is recorded.
[[nodiscard]] std::optional<Json> project_entity_skipping(const crdt::TransactionView& txn, std::uint64_t id,
                                                          const crdt::Map& entity,
                                                          std::vector<Unreadable>& unreadable);

// Fails only without an "entities" root.
[[nodiscard]] ModelResult<SkippingSnapshot> doc_to_snapshot_skipping(const crdt::Doc& doc);

// A live entity's records, as its object in the snapshot holds them.
struct EntityRecords {
  std::uint64_t id = 0;
  std::vector<Json> components;
};

// The skipping projection before it is put together as JSON: the live entities in
// ascending id order, for a reader that takes the records apart anyway.
struct SkippingEntities {
  std::vector<EntityRecords> entities;
  std::vector<Unreadable> unreadable;
};

[[nodiscard]] ModelResult<SkippingEntities> doc_to_entities_skipping(const crdt::Doc& doc);

}  // namespace varkel_core::yrs_map::projection
