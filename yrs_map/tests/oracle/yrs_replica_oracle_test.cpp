// Replicas with Yjs: a base that Yjs writes in the board layout opens here, and two
// authority replicas and a Yjs peer that exchange their updates converge; an undo on one
// replica reaches the others without reverting a later edit by another user.
#include <gtest/gtest.h>

#include <crdt/any.hpp>
#include <crdt/doc.hpp>

#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include "varkel_doc_run.hpp"
#include "yrs_replica_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using crdt::test::from_hex;
using crdt::test::OraclePeer;
using crdt::test::to_hex;
using history::HistoryPath;
using reconcile::ReconcileCause;
using test::J;
using test::wire;
using varkel_base::json::dump;
using varkel_base::json::Json;

using test::M;

// A live component in field_lww mode, where x and y are separate entries that can be changed
// independently of each other.
Json transform(Json x, Json y) {
  return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"x", std::move(x)}, {"y", std::move(y)}})}});
}

// Entities 7 and 8 with a transform each, 7 also with an opaque sticker, and a dead 9.
Json layout() {
  // Opaque, so the record is stored as one value together with its type, unlike the transforms.
  const Json sticker = M({{"alive", true}, {"mode", "opaque"}, {"value", J(R"({"type": "sticker", "n": [1, 2]})")}});
  return Json{{"entities", M({{std::to_string(wire(7)), M({{"alive", true},
                                                             {"components", M({{"transform", transform(1.5, 0)},
                                                                               {"sticker", sticker}})}})},
                              {std::to_string(wire(8)), M({{"alive", true},
                                                            {"components", M({{"transform", transform(0, 0)}})}})},
                              {std::to_string(wire(9)), M({{"alive", false}, {"components", M()}})}})},
              {"meta", M({{"schema_version", 1}})}};
}

// The bytes come from Yjs itself, so each test that starts here also checks that a foreign
// document can be loaded.
std::vector<std::uint8_t> yjs_base() {
  OraclePeer oracle("layout.mjs");
  return from_hex(oracle.call({{"cmd", "write"}, {"layout", layout()}})["update"].get<std::string>());
}

// The Yjs peer's op that sets one transform field.
Json set_op(std::uint32_t index, const char* name, Json value) {
  return {{"op", "set"},
          {"root", "entities"},
          {"path", Json::array({std::to_string(wire(index)), "components", "transform", "fields"})},
          {"key", name},
          {"json", std::move(value)}};
}

TEST(ReplicaOracle, BaseWrittenByYjsLoadsIntoTheWorld) {
  test::Board board(yjs_base());
  const std::string seven = std::to_string(wire(7));
  // Loading has already brought the world up to date, so a further full pass finds nothing to do.
  EXPECT_EQ(dump(world_command::list_to_json(board.replica.reconcile_full(ReconcileCause::Load)->commands)), "[]");
  // The stored fields hold just x and y; the type is added from the component's key when the
  // record is built.
  EXPECT_EQ(dump(Json(board.world.entities.at(wire(7)).at("transform"))), R"({"type":"transform","x":1.5,"y":0})");
  EXPECT_EQ(dump(Json(board.world.entities.at(wire(7)).at("sticker"))), R"({"n":[1,2],"type":"sticker"})");
  // Entities 7 and 8 are there; the dead 9 must not be spawned.
  EXPECT_EQ(board.world.entities.size(), 2u);
  EXPECT_EQ(board.replica.schema_version().value(), 1u);
}

// Yjs makes two edits in separate transactions, and the program gets the base and both updates as
// files. It has to print one line of commands per update, in the order of its arguments.
TEST(ReplicaOracle, VarkelDocPrintsTheCommandsOfEachUpdate) {
  const auto base = yjs_base();
  OraclePeer peer;
  // The peer starts as an empty document with its own client number and receives the base as an
  // update, so its edits build on the same history as the files.
  peer.call({{"cmd", "new"}, {"doc", 0}, {"client", 7}});
  peer.call({{"cmd", "apply"}, {"doc", 0}, {"update", to_hex(base)}});
  const Json updates =
      peer.call({{"cmd", "ops"},
                 {"doc", 0},
                 {"transactions",
                  Json::array({Json::array({set_op(8, "x", 4)}),
                               Json::array({{{"op", "set"},
                                             {"root", "entities"},
                                             {"path", Json::array({std::to_string(wire(7))})},
                                             {"key", "alive"},
                                             {"json", false}}})})}})["updates"];
  // One update per transaction; were they merged, the program could not print a line for each.
  ASSERT_EQ(updates.size(), 2u);
  const auto base_file = test::write_temp("replica_base", base);
  const auto first = test::write_temp("replica_1", from_hex(updates[0].get<std::string>()));
  const auto second = test::write_temp("replica_2", from_hex(updates[1].get<std::string>()));
  const auto run = test::varkel_doc("reconcile " + base_file.string() + " " + first.string() + " " + second.string());
  EXPECT_EQ(run.status, 0) << run.err;
  // Setting x alone gives a set_component with the whole record, y 0 included. Setting alive to
  // false gives a despawn of entity 7.
  EXPECT_EQ(run.out, R"([{"component":{"type":"transform","x":4,"y":0},"entity":)" + std::to_string(wire(8)) +
                         R"(,"type":"set_component"}])" + "\n" + R"([{"entity":)" + std::to_string(wire(7)) +
                         R"(,"type":"despawn"}])" + "\n");
  // The update file does not exist, so the program must fail with status 1.
  const auto refused = test::varkel_doc("reconcile " + base_file.string() + " " + base_file.string() + ".missing");
  EXPECT_EQ(refused.status, 1);
  for (const auto& path : {base_file, first, second}) std::filesystem::remove(path);
}

// Two replicas here and a Yjs peer, each update delivered to the two others.
class Exchange {
 public:
  Exchange() : base_(yjs_base()), a_(base_, {}, 5), b_(base_, {}, 6) {
    peer_.call({{"cmd", "new"}, {"doc", 0}, {"client", 7}});
    peer_.call({{"cmd", "apply"}, {"doc", 0}, {"update", to_hex(base_)}});
  }

  test::Board& a() { return a_; }
  test::Board& b() { return b_; }

  // From one replica to the other and to the peer.
  void from_replica(test::Board& from, const std::vector<std::uint8_t>& update) {
    // The sender is recognised by its address, so `from` must be one of the two boards held here.
    test::Board& other = &from == &a_ ? b_ : a_;
    other.remote(update);
    const Json caused = peer_.call({{"cmd", "apply"}, {"doc", 0}, {"update", to_hex(update)}})["updates"];
    // Applying a replica's update must not make the peer produce updates of its own, or the
    // exchange would not come to rest.
    EXPECT_TRUE(caused.empty());
  }

  // The peer's edit, handed to both replicas.
  void from_peer(const Json& ops) {
    // The ops go into a single transaction, so they form one change for the receivers.
    const Json answer = peer_.call({{"cmd", "ops"}, {"doc", 0}, {"transactions", Json::array({ops})}});
    for (const Json& update : answer["updates"]) {
      const auto bytes = from_hex(update.get<std::string>());
      a_.remote(bytes);
      b_.remote(bytes);
    }
  }

  Json peer_snapshot() {
    // The peer's full state is loaded into a fresh document here and projected by the same code as
    // the replicas' snapshots, so the texts can be compared directly.
    crdt::Doc doc(1);
    EXPECT_TRUE(doc.apply_update(from_hex(peer_.call({{"cmd", "state"}, {"doc", 0}})["update"].get<std::string>())));
    return projection::doc_to_snapshot(doc).value();
  }

  // Checks two things for each replica: its document equals the peer's, and its world equals what
  // that document describes. The second fails when a test forgets to apply returned commands to
  // the world.
  void expect_converged() {
    const std::string peer = dump(peer_snapshot());
    for (test::Board* board : {&a_, &b_}) {
      EXPECT_EQ(dump(board->snapshot()), peer);
      EXPECT_EQ(board->world.entities, entity_index::index(board->snapshot()));
    }
  }

 private:
  // Has to stay declared before the boards, since members are initialised in declaration order and
  // both boards are built from these bytes.
  std::vector<std::uint8_t> base_;
  OraclePeer peer_;
  test::Board a_;
  test::Board b_;
};

test::Board::Write set(std::uint32_t index, const char* name, double value) {
  // Captures by value because the function is run later, inside the commit, after the arguments of
  // `set` are gone.
  return [=](crdt::Transaction& txn, crdt::Map entities) {
    test::set_field(txn, entities, wire(index), "transform", name, crdt::Any{value});
  };
}

// Names the field that `set` writes for the same arguments; the two are passed together so that
// the history step covers the actual change.
history::HistoryPaths field(std::uint32_t index, const char* name) {
  return {HistoryPath{HistoryPath::Field{wire(index), "transform", name}}};
}

// Replica a makes two steps, the peer overwrites the field of the first, and a undoes both. The
// second step is reverted, the first must leave the peer's value alone. Then one step is redone
// while others edit, and after each phase all documents must agree.
TEST(ReplicaOracle, ReplicasAndAYjsPeerConvergeAndUndoSparesLaterRemoteEdits) {
  Exchange exchange;
  test::Board& a = exchange.a();
  test::Board& b = exchange.b();
  exchange.from_replica(a, a.commit({{}, {wire(7)}, std::nullopt}, field(7, "x"), set(7, "x", 1)));
  // The clock moves on between the commits, and the history is expected to hold two separate steps
  // below.
  a.clock->advance(1000);
  exchange.from_replica(a, a.commit({{wire(7)}, {wire(8)}, std::nullopt}, field(8, "y"), set(8, "y", 1)));
  exchange.expect_converged();

  // A later edit of the field a's first step wrote: the step stays, but undoing it would
  // change nothing, the field keeping the later value.
  exchange.from_peer(Json::array({set_op(7, "x", 2)}));
  EXPECT_EQ(a.replica.history().undo_stack().size(), 2u);

  // True pops an undo step and false a redo step. The newest step comes first, here y of entity 8.
  auto undone = a.replica.pop_history(true);
  ASSERT_TRUE(undone && *undone);
  // This is the first list given with the second commit, so undo restores the selection from
  // before that step.
  EXPECT_EQ((*undone)->selection, std::vector<std::uint64_t>{wire(7)});
  // The replica returns the commands but does not run them on this world; without this call
  // document and world would drift apart.
  a.world.apply((*undone)->outcome.commands);
  exchange.from_replica(a, (*undone)->update);
  // The first step is taken next, and writes nothing.
  const auto unchanged = a.replica.pop_history(true).value();
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->changed);
  EXPECT_TRUE(unchanged->update.empty());
  EXPECT_FALSE(a.replica.history().can_undo());
  EXPECT_EQ(dump(Json(b.world.entities.at(wire(8)).at("transform"))), R"({"type":"transform","x":0,"y":0})");
  // Entity 7 keeps the peer's 2; a plain undo would have put 1.5 back.
  EXPECT_EQ(dump(Json(b.world.entities.at(wire(7)).at("transform"))), R"({"type":"transform","x":2,"y":0})");
  exchange.expect_converged();

  // Concurrent edits of b and the peer, then the redo of a's step.
  const auto from_b = b.commit({{}, {}, std::nullopt}, field(8, "x"), set(8, "x", 3));
  exchange.from_peer(Json::array({set_op(7, "y", 4)}));
  exchange.from_replica(b, from_b);
  auto redone = a.replica.pop_history(false);
  ASSERT_TRUE(redone && *redone);
  a.world.apply((*redone)->outcome.commands);
  exchange.from_replica(a, (*redone)->update);
  exchange.expect_converged();
  // The redo restores y to 1 and leaves the x that b wrote in the meantime at 3.
  EXPECT_EQ(dump(Json(a.world.entities.at(wire(8)).at("transform"))), R"({"type":"transform","x":3,"y":1})");
}

// The command carries a whole transform, x 3 and y 0, but y already is 0 in the base. If the
// commit wrote y anyway, that write would compete with the peer's concurrent y 4; the expected
// result needs x to be the sole field written.
TEST(ReplicaOracle, AWholeComponentWriteKeepsTheYjsPeersConcurrentChangeToAnotherField) {
  Exchange exchange;
  test::Board& a = exchange.a();
  const world_command::WorldCommand set{world_command::SetComponent{
      entity::EntityId::from_bits(wire(7)).value(), J(R"({"type": "transform", "x": 3, "y": 0})")}};
  auto written = local_commit::commit_local_commands(a.replica, {}, {&set, 1});
  ASSERT_TRUE(written.has_value()) << message(written.error().error);
  a.world.apply(written->outcome.commands);
  // Sent before a's update goes out, so the peer edits without having seen a's write.
  exchange.from_peer(Json::array({set_op(7, "y", 4)}));
  exchange.from_replica(a, written->update);
  exchange.expect_converged();
  EXPECT_EQ(dump(Json(exchange.b().world.entities.at(wire(7)).at("transform"))), R"({"type":"transform","x":3,"y":4})");
}

// A refused edit must leave nothing behind that would upset later ones. The first commit fails on
// its value, the second writes the same field with a plain number, and its update has to reach the
// other replica and the peer as usual.
TEST(ReplicaOracle, AValueTooDeepToDecodeIsRefusedAndTheNextEditReachesEveryone) {
  Exchange exchange;
  test::Board& a = exchange.a();
  auto set_x = [](Json value) {
    return mutation::list_from_json(Json::array({{{"op", "set_field"}, {"entity", wire(7)}, {"component", "transform"},
                                                  {"field", "x"}, {"value", std::move(value)}}}))
        .value();
  };
  // One level deeper than the limit, the smallest depth that must be refused.
  auto refused = local_commit::commit_local_mutations(a.replica, {}, set_x(test::nested(crdt::kMaxAnyDepth + 1)));
  ASSERT_FALSE(refused.has_value());
  // An error carries an update as well; here it is empty, so there is nothing to send to the
  // others.
  EXPECT_TRUE(refused.error().update.empty());
  auto next = local_commit::commit_local_mutations(a.replica, {}, set_x(5));
  ASSERT_TRUE(next.has_value()) << message(next.error().error);
  a.world.apply(next->outcome.commands);
  exchange.from_replica(a, next->update);
  exchange.expect_converged();
  EXPECT_EQ(dump(Json(exchange.b().world.entities.at(wire(7)).at("transform"))), R"({"type":"transform","x":5,"y":0})");
}

}  // namespace
}  // namespace varkel_core::yrs_map
