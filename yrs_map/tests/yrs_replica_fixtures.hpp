#pragma once
// Boards for the replica tests: documents written here in the board layout, a peer that
// edits its own copy and hands out its updates, and a world of plain records that world
// commands are applied to.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/unread_values.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>

#include "json_expect.hpp"

namespace varkel_core::yrs_map::test {

using varkel_base::json::Json;

using varkel_core::testing::J;

using crdt::test::nested;

// Wire ids with a generation part, as the world needs them.
constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

using Records = std::vector<std::pair<std::uint64_t, std::vector<Json>>>;

// Writes the entities' records (and "meta"."schema_version" when given) as one transaction.
inline void write_entities(crdt::Doc& doc, const Records& entities, const crdt::Any* schema_version = nullptr) {
  auto root = doc.get_map(kEntitiesRoot).value();
  auto meta = doc.get_map(kMetaRoot).value();
  auto txn = doc.transact("test").value();
  if (schema_version != nullptr) meta.set(txn, "schema_version", *schema_version);
  const text::TextWriter writer;
  for (const auto& [id, records] : entities) {
    auto components = apply::create_entity(txn, root, entity::SyncedId{id}).components;
    for (const Json& record : records) {
      EXPECT_TRUE(apply::write_whole_component(txn, components, record, true, {}, writer)) << record.dump();
    }
  }
}

inline std::vector<std::uint8_t> whole_update(const crdt::Doc& doc) {
  return doc.read().value().encode_state_as_update();
}

inline std::vector<std::uint8_t> base_of(const Records& entities, const crdt::Any* schema_version = nullptr) {
  crdt::Doc doc(99);
  write_entities(doc, entities, schema_version);
  return whole_update(doc);
}

// A user elsewhere: edits its own copy and hands out each edit as an update.
struct Peer {
  explicit Peer(std::span<const std::uint8_t> base, crdt::ClientId client = 77) : doc(client) {
    EXPECT_TRUE(doc.apply_update(base));
  }
  std::vector<std::uint8_t> edit(const std::function<void(crdt::Transaction&, crdt::Map)>& write) {
    const auto since = doc.read().value().state_vector();
    {
      auto entities = doc.get_map(kEntitiesRoot).value();
      auto txn = doc.transact("peer").value();
      write(txn, entities);
    }
    return doc.read().value().encode_state_as_update(since);
  }
  crdt::Doc doc;
};

// The instance map of a component, for writes below it.
inline crdt::Map instance(crdt::Transaction& txn, const crdt::Map& entities, std::uint64_t id, const char* type) {
  return entities.get_map(txn, std::to_string(id))
      .value()
      .get_map(txn, "components")
      .value()
      .get_map(txn, type)
      .value();
}

inline void set_field(crdt::Transaction& txn, const crdt::Map& entities, std::uint64_t id, const char* type,
                      const char* field, crdt::Any value) {
  instance(txn, entities, id, type).get_map(txn, "fields").value().set(txn, field, std::move(value));
}

// The board world as records by synced id, changed only by world commands.
struct RecordWorld {
  entity_index::EntityIndex entities;

  void apply(const std::vector<world_command::WorldCommand>& commands) {
    for (const auto& command : commands) {
      const std::uint64_t id = command.entity().to_bits();
      std::visit(
          [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, world_command::Spawn>) {
              auto& components = entities[id];
              components.clear();
              for (const Json& record : body.components) components[record["type"].get<std::string>()] = record;
            } else if constexpr (std::is_same_v<Body, world_command::Despawn>) {
              entities.erase(id);
            } else if constexpr (std::is_same_v<Body, world_command::RemoveComponent>) {
              entities[id].erase(body.component_type);
            } else {
              entities[id][body.component["type"].template get<std::string>()] = body.component;
            }
          },
          command.value);
    }
  }
};

// An authority replica on a clock the test moves.
struct Board {
  explicit Board(std::span<const std::uint8_t> base, schema::YrsSchema schema = {}, crdt::ClientId client = 5)
      : clock(std::make_shared<varkel_base::clock::ManualClock>(1000)),
        replica(authority_replica::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
                    base, client, std::move(schema), {500, clock})
                    .value()) {
    world.apply(replica.reconcile_full(reconcile::ReconcileCause::Load).value().commands);
  }

  // One local commit: the context prepared, one tracked transaction, its update, and the
  // world brought in line.
  std::vector<std::uint8_t> commit(history::HistoryContext context, history::HistoryPaths paths,
                                   const std::function<void(crdt::Transaction&, crdt::Map)>& write,
                                   const char* origin = authority_replica::kLocalOrigin) {
    replica.prepare_history_context(std::move(context), std::move(paths));
    crdt::Doc& doc = replica.shadow().doc();
    const auto since = doc.read().value().state_vector();
    {
      auto entities = doc.get_map(kEntitiesRoot).value();
      auto txn = doc.transact(origin).value();
      write(txn, entities);
    }
    auto update = replica.shadow().finish_local_update(since).value();
    world.apply(replica.reconcile_touched(reconcile::ReconcileCause::Local).value().commands);
    return update;
  }

  using Write = std::function<void(crdt::Transaction&, crdt::Map)>;

  reconcile::ReconcileOutcome remote(std::span<const std::uint8_t> update) {
    auto outcome = replica.apply_remote_update(update).value();
    world.apply(outcome.commands);
    return outcome;
  }

  Json snapshot() const { return projection::doc_to_snapshot(replica.shadow().doc()).value(); }

  std::shared_ptr<varkel_base::clock::ManualClock> clock;
  authority_replica::AuthorityReplica replica;
  RecordWorld world;
};

}  // namespace varkel_core::yrs_map::test
