// The shadow replica and the bridge: bootstrap, canonical and local updates, the index of a
// projection and the commands that carry one entity from one projection to another.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/reconcile.hpp>
#include <varkel_core/yrs_map/shadow_replica.hpp>
#include "yrs_replica_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using entity_index::index;
using shadow_replica::ShadowReplica;
using test::J;
using test::wire;
using varkel_base::json::dump;
using varkel_base::json::Json;

// The ids are 4294967297 and 4294967298, since wire adds 2^32 to its argument. Edits go to the
// transform of the second entity, which leaves the first free to be damaged.
const test::Records kTwoBoxes = {
    {wire(1), {J(R"({"type": "transform", "x": 1, "y": 2})"), J(R"({"type": "bounds", "w": 3})")}},
    {wire(2), {J(R"({"type": "transform", "x": 5})")}},
};

TEST(ShadowReplica, BootstrapChecksTheBase) {
  const std::vector<std::uint8_t> garbage = {0xff, 0x01, 0x02};
  // Bytes that do not decode give an error value, and its text names the bootstrap step; a bad
  // later update is worded differently.
  auto failed = ShadowReplica::bootstrap_from_update_with_schema(garbage, 5, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(message(failed.error()), "unexpected on-Doc shape: decode canonical base");

  // Two zero bytes are the valid empty update of the Yjs v1 encoding: no client blocks and no
  // deletions. The snapshot still has its entities list, with nothing in it.
  const std::vector<std::uint8_t> empty = {0, 0};
  auto blank = ShadowReplica::bootstrap_from_update_with_schema(empty, 5, {});
  ASSERT_TRUE(blank);
  EXPECT_EQ(dump(projection::doc_to_snapshot(blank->doc()).value()), R"({"entities":[]})");
  EXPECT_EQ(blank->doc().client_id(), 5u);

  auto board = ShadowReplica::bootstrap_from_update_with_schema(test::base_of(kTwoBoxes), 5, {});
  ASSERT_TRUE(board);
  EXPECT_EQ(projection::doc_to_snapshot(board->doc()).value()["entities"].size(), 2u);
}

TEST(ShadowReplica, CanonicalUpdatesApplyOnceAndBadOnesLeaveItUsable) {
  // Shadow and peer must start from the same bytes: the peer's edit is encoded as a difference
  // from that state, so the shadow has to hold what it builds on.
  const auto base = test::base_of(kTwoBoxes);
  auto shadow = ShadowReplica::bootstrap_from_update_with_schema(base, 5, {}).value();
  test::Peer peer(base);
  const auto update = peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    test::set_field(txn, entities, wire(2), "transform", "x", crdt::Any{9});
  });
  ASSERT_TRUE(shadow.apply_canonical_update(update));
  // Keeps both the encoded state and the projected JSON, because a second application of the same
  // update must change neither.
  const auto once = test::whole_update(shadow.doc());
  const auto projected = dump(projection::doc_to_snapshot(shadow.doc()).value());
  ASSERT_TRUE(shadow.apply_canonical_update(update));
  EXPECT_EQ(test::whole_update(shadow.doc()), once);
  EXPECT_EQ(dump(projection::doc_to_snapshot(shadow.doc()).value()), projected);

  // A refused update must have no partial effect either, hence the last comparison with the
  // projection taken before it.
  const std::vector<std::uint8_t> garbage = {0x05};
  auto failed = shadow.apply_canonical_update(garbage);
  ASSERT_FALSE(failed);
  EXPECT_EQ(message(failed.error()), "unexpected on-Doc shape: decode canonical update");
  EXPECT_EQ(dump(projection::doc_to_snapshot(shadow.doc()).value()), projected);
}

TEST(ShadowReplica, LocalUpdateHoldsOnlyWhatTheTransactionAdded) {
  const auto base = test::base_of(kTwoBoxes);
  auto shadow = ShadowReplica::bootstrap_from_update_with_schema(base, 5, {}).value();
  test::Peer peer(base);
  auto local = [&](const std::function<void(crdt::Transaction&, crdt::Map)>& write) {
    // The state vector has to be read before the write, since the update is what the document
    // gained beyond it. The inner block ends the transaction before finish_local_update runs.
    const auto since = shadow.doc().read().value().state_vector();
    {
      auto entities = shadow.doc().get_map(kEntitiesRoot).value();
      auto txn = shadow.doc().transact("varkel:local").value();
      write(txn, entities);
    }
    return shadow.finish_local_update(since).value();
  };

  // An empty transaction still yields an update that decodes, and applying it must not advance the
  // peer's state vector.
  const auto nothing = local([](crdt::Transaction&, crdt::Map) {});
  const auto peer_state = peer.doc.read().value().state_vector();
  ASSERT_TRUE(peer.doc.apply_update(nothing));
  EXPECT_EQ(peer.doc.read().value().state_vector(), peer_state);

  // Another peer's malformed entity does not fail a commit elsewhere.
  const auto broken = peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    // The alive flag becomes a string in place of a boolean on entity 1, while the local commit
    // below writes to entity 2.
    entities.get_map(txn, std::to_string(wire(1))).value().set(txn, "alive", crdt::Any{"yes"});
  });
  ASSERT_TRUE(shadow.apply_canonical_update(broken));
  const auto moved = local([](crdt::Transaction& txn, crdt::Map entities) {
    test::set_field(txn, entities, wire(2), "transform", "x", crdt::Any{7});
  });
  // The peer already holds its own damaging edit and lacks just the local one, so equal encodings
  // afterwards show that the update carried the whole local change.
  ASSERT_TRUE(peer.doc.apply_update(moved));
  EXPECT_EQ(test::whole_update(peer.doc), test::whole_update(shadow.doc()));
}

// An id counts only as an unsigned integer, so 5.0, -1 and a missing id give no entry. An entity
// whose components are missing or not an array stays, with an empty set. Where id 8 occurs twice,
// the later record, without components, replaces the one holding b.
TEST(EntityIndex, SkipsWhatNamesNoEntity) {
  struct Case {
    const char* projection;
    const char* index;  // id: [types]
  };
  const Case cases[] = {
      {R"({})", R"({})"},
      {R"({"entities": {}})", R"({})"},
      {R"({"entities": [{"id": 5.0, "components": []}, {"id": -1, "components": []}, {"components": []}]})",
       R"({})"},
      {R"({"entities": [{"id": 7}]})", R"({"7": []})"},
      {R"({"entities": [{"id": 7, "components": [{"type": "a", "v": 1}, {"v": 2}, {"type": 3}, {"type": "a", "v": 4}]}]})",
       R"({"7": ["a"]})"},
      {R"({"entities": [{"id": 8, "components": [{"type": "b"}]}, {"id": 8, "components": []}, {"id": 7, "components": "x"}]})",
       R"({"7": [], "8": []})"},
  };
  for (const Case& c : cases) {
    const auto indexed = index(J(c.projection));
    Json shown = Json::object();
    for (const auto& [id, components] : indexed) {
      Json types = Json::array();
      for (const auto& [type, record] : components) types.push_back(type);
      shown[std::to_string(id)] = types;
    }
    EXPECT_EQ(dump(shown), dump(J(c.index))) << c.projection;
  }
  // A later record of the same type replaces the earlier one.
  EXPECT_EQ(dump(index(J(R"({"entities": [{"id": 7, "components": [{"type": "a", "v": 1}, {"type": "a", "v": 4}]}]})"))
                     .at(7)
                     .at("a")),
            R"({"type":"a","v":4})");
}

// The expected commands follow one merged order of types, not removals first. From a, c, d to b, d
// that is remove a, set b, remove c, then set d, whose v went from 1 to 1.5. An entity present on
// one side alone gives a single spawn or despawn, and key order within a record is no change.
TEST(ReconcileOne, CommandsPerEntityInTypeOrder) {
  const std::string e = std::to_string(wire(3));
  struct Case {
    std::string before;
    std::string after;
    std::uint64_t id;
    std::string commands;
  };
  const auto entities = [&](const std::string& components) {
    return R"({"entities": [{"id": )" + e + R"(, "components": )" + components + "}]}";
  };
  const std::string none = R"({"entities": []})";
  const Case cases[] = {
      // Below 2^32 nothing is emitted even where the entity differs.
      {R"({"entities": [{"id": 3, "components": []}]})", none, 3, "[]"},
      {none, entities(R"([{"type": "z", "v": 1}, {"type": "a"}])"), wire(3),
       R"([{"components":[{"type":"a"},{"type":"z","v":1}],"entity":)" + e + R"(,"type":"spawn"}])"},
      {entities("[]"), none, wire(3), R"([{"entity":)" + e + R"(,"type":"despawn"}])"},
      {entities(R"([{"type": "a", "p": 1, "q": 2}])"), entities(R"([{"q": 2, "p": 1, "type": "a"}])"), wire(3), "[]"},
      {entities(R"([{"type": "a"}, {"type": "c"}, {"type": "d", "v": 1}])"),
       entities(R"([{"type": "b"}, {"type": "d", "v": 1.5}])"), wire(3),
       R"([{"component_type":"a","entity":)" + e + R"(,"type":"remove_component"},)" +
           R"({"component":{"type":"b"},"entity":)" + e + R"(,"type":"set_component"},)" +
           R"({"component_type":"c","entity":)" + e + R"(,"type":"remove_component"},)" +
           R"({"component":{"type":"d","v":1.5},"entity":)" + e + R"(,"type":"set_component"}])"},
      // An integer and the same number as a float differ.
      {entities(R"([{"type": "a", "v": 1}])"), entities(R"([{"type": "a", "v": 1.0}])"), wire(3),
       R"([{"component":{"type":"a","v":1.0},"entity":)" + e + R"(,"type":"set_component"}])"},
      {none, none, wire(3), "[]"},
  };
  for (const Case& c : cases) {
    std::vector<world_command::WorldCommand> commands;
    reconcile::reconcile_one(index(J(c.before.c_str())), index(J(c.after.c_str())), c.id, commands);
    // Parsing and dumping the expected text evens out its key order yet keeps 1 and 1.0 distinct,
    // which the integer against float case relies on.
    EXPECT_EQ(dump(world_command::list_to_json(commands)), dump(J(c.commands.c_str()))) << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace varkel_core::yrs_map
