// Text sessions and local commits with Yjs: an anchor whose block a Yjs peer deleted, and
// two authority replicas and a Yjs peer exchanging commits, typing and an undo as frames
// of the update stream until all three project the same.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/text_session.hpp>
#include <varkel_core/yrs_map/wire.hpp>
#include "update_stream_frames.hpp"
#include "yrs_replica_fixtures.hpp"
#include "yrs_text_session_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using crdt::test::from_hex;
using crdt::test::OraclePeer;
using crdt::test::to_hex;
using test::at;
using test::J;
using test::TextBoard;
using test::wire;
using text_anchor::LocalTextPoint;
using text_intents::Local;
using varkel_base::json::dump;
using varkel_base::json::Json;

// The service: every update it confirms goes out as one frame of the stream to every
// replica but its sender, and to the Yjs peer.
class Service {
 public:
  // All three participants start from the same base bytes, so later updates find the structures
  // they refer to. The peer writes as client 7, apart from the numbers 5 and 6 given to the
  // boards.
  Service() : base_(test::base_of({}, &test::kVersion2)), a_(base_, 5), b_(base_, 6) {
    peer_.call({{"cmd", "new"}, {"doc", 0}, {"client", 7}});
    peer_.call({{"cmd", "apply"}, {"doc", 0}, {"update", to_hex(base_)}});
  }

  TextBoard& a() { return a_; }
  TextBoard& b() { return b_; }
  OraclePeer& peer() { return peer_; }

  // The sender is told apart by address and gets nothing back, since its replica already holds the
  // change. Its world must have been brought up to date by the caller or by the board's own
  // helper.
  void from_replica(TextBoard& from, const std::vector<std::uint8_t>& update) {
    batches.clear();
    ++seq_;
    const auto stream = test::frame(1, seq_, 0, "ev-" + std::to_string(seq_), update);
    deliver(&from == &a_ ? b_ : a_, stream);
    // The peer applies the bare update, not the frame. It must not answer with updates of its own:
    // merging a confirmed change may not make Yjs write anything new.
    const Json caused = peer_.call({{"cmd", "apply"}, {"doc", 0}, {"update", to_hex(update)}})["updates"];
    EXPECT_TRUE(caused.empty());
  }
  void from_peer(const Json& ops) {
    batches.clear();
    // All ops go into one transaction, but the peer may answer with several updates. Each one
    // becomes a frame with its own sequence number, and both boards get it, as neither has seen
    // it.
    const Json answer = peer_.call({{"cmd", "ops"}, {"doc", 0}, {"transactions", Json::array({ops})}});
    for (const Json& update : answer["updates"]) {
      const auto stream = test::frame(1, ++seq_, 0, "", from_hex(update.get<std::string>()));
      deliver(a_, stream);
      deliver(b_, stream);
    }
  }

  Json peer_snapshot() {
    const Json state = peer_.call({{"cmd", "state"}, {"doc", 0}});
    // Nothing may be pending: an update held back for a missing dependency would leave the peer's
    // state incomplete, and the comparison would be about that instead of convergence.
    EXPECT_FALSE(state["pending"].get<bool>());
    // The peer's state is loaded into a fresh document and projected with the same code as the
    // boards, so the snapshots can be compared as text.
    crdt::Doc doc(1);
    EXPECT_TRUE(doc.apply_update(from_hex(state["update"].get<std::string>())));
    return projection::doc_to_snapshot(doc).value();
  }
  void expect_converged() {
    const std::string peer = dump(peer_snapshot());
    for (TextBoard* board : {&a_, &b_}) {
      EXPECT_EQ(dump(board->snapshot()), peer);
      // The world is built up step by step from the commands of each commit. Comparing it with an
      // index made afresh from the snapshot catches a command that was missing or wrong even when
      // the documents agree.
      EXPECT_EQ(board->world.entities, entity_index::index(board->snapshot()));
    }
  }
  // The batches the last delivery gave the replicas' sessions.
  std::vector<text_patches::TextPatchBatch> batches;

 private:
  // Returns nothing because the ASSERT macros need that. A fatal failure in here ends this
  // delivery only, and the calling test runs on.
  void deliver(TextBoard& to, const std::vector<std::uint8_t>& stream) {
    const auto envelopes = wire::decode_stream(stream);
    ASSERT_TRUE(envelopes.has_value());
    for (const auto& envelope : *envelopes) {
      auto outcome = text_session::apply_remote_text_update(to.replica, envelope.update);
      ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
      to.world.apply(outcome->outcome.commands);
      batches.insert(batches.end(), outcome->batches.begin(), outcome->batches.end());
    }
  }

  // Declared before the peer and the boards because members are initialised in this order and all
  // of them are built from these bytes.
  std::vector<std::uint8_t> base_;
  OraclePeer peer_;
  TextBoard a_;
  TextBoard b_;
  std::uint64_t seq_ = 0;
};

// The Yjs peer's op removing blocks of entity 7's text.
Json remove_blocks(std::uint32_t index, std::uint32_t length) {
  return {{"op", "splice"},
          {"root", "entities"},
          {"path", Json::array({std::to_string(wire(7)), "components", "text.content"})},
          {"key", "content"},
          {"index", index},
          {"length", length}};
}

// The Yjs peer's op on the text of block 0 of entity 7.
Json in_first_block(Json op) {
  op["root"] = "entities";
  op["path"] = Json::array({std::to_string(wire(7)), "components", "text.content"});
  op["key"] = "content";
  op["block"] = 0;
  return op;
}

TEST(TextSessionOracle, APasteOfOneBlockLeavesAConcurrentInsertionInItsTailInPlace) {
  Service service;
  TextBoard& a = service.a();
  service.from_replica(a, a.spawn_text({"abcdef"}));
  a.open(at(0, 2));
  // Pasting a single block of plain text at offset 2 joins it to the line instead of splitting it:
  // "abcdef" becomes "abPcdef" and the caret moves to 3.
  auto pasted = a.apply({Local::InsertBlocks{at(0, 2), {text::StructuralBlock{{{"P", Json::object()}}}}}});
  ASSERT_TRUE(pasted.has_value()) << message(pasted.error().error);
  EXPECT_EQ(a.caret(*pasted), (LocalTextPoint{0, 3, 1}));
  // The peer has not seen the paste yet, so index 4 counts in "abcdef" and puts Z between d and e.
  // The tail must keep its original characters through the paste: if it were deleted and written
  // again, Z would lose its place between them.
  service.from_peer(Json::array({in_first_block({{"op", "insert"}, {"index", 4}, {"text", "Z"}})}));
  service.from_replica(a, pasted->update);
  service.expect_converged();
  EXPECT_EQ(service.b().texts(), std::vector<std::string>{"abPcdZef"});
}

TEST(TextSessionOracle, AFormatAttributeNamedTextNeverReplacesTheCharactersOfItsRun) {
  Service service;
  TextBoard& a = service.a();
  service.from_replica(a, a.spawn_text({"abcd"}));
  // The format covers "bc" and splits the text into three runs. Its "text" attribute shares its
  // name with the key that holds a run's characters, so it must be dropped while bold is kept.
  service.from_peer(Json::array(
      {in_first_block({{"op", "format"}, {"index", 1}, {"length", 2}, {"attrs", {{"text", "X"}, {"bold", true}}}})}));
  service.expect_converged();
  for (TextBoard* board : {&a, &service.b()}) {
    EXPECT_EQ(board->world.entities.at(wire(7)).at("text.content")["blocks"],
              J(R"([{"type": "paragraph", "spans": [{"text": "a"}, {"bold": true, "text": "bc"}, {"text": "d"}]}])"));
  }
}

TEST(TextSessionOracle, AnAnchorInABlockAYjsPeerDeletedResolvesByItsBias) {
  for (const std::uint8_t bias : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(bias));
    Service service;
    TextBoard& a = service.a();
    service.from_replica(a, a.spawn_text({"ab", "cdef", "gh"}));
    a.open({{1, 2, bias}, {1, 2, bias}});
    // The anchor is taken while the block still exists, at offset 2 of "cdef", and is used again
    // after the deletion.
    const auto point = a.with_content([&](const auto& txn, const auto& content) {
      return text_anchor::local_to_relative(txn, content, {1, 2, bias}).value();
    });
    service.from_peer(Json::array({remove_blocks(1, 1)}));
    // The update went to both boards, but only the first has an open session, so one batch is
    // expected.
    ASSERT_EQ(service.batches.size(), 1u);
    EXPECT_EQ(test::kinds(service.batches[0]), "R");
    EXPECT_EQ(service.batches[0].revision, 1u);
    // "gh" now stands where the deleted block stood.
    const auto resolved = a.with_content([&](const auto& txn, const auto& content) {
      return text_anchor::resolve_point(txn, content, point).value();
    });
    // With bias 0 the point falls to the start of "gh", offset 0, and with bias 1 to its end,
    // offset 2.
    EXPECT_EQ(resolved, (LocalTextPoint{1, bias == 0 ? 0u : 2u, bias}));
    // An intent anchored before the deletion lands there too.
    const text_intents::TextIntent typed{text_intents::Anchored::InsertText{false, Json::object(), {point, point}, "X"}};
    // The intent is given against revision 1, the one the deletion brought the session to, and the
    // batch must name it as its base. The world is not passed in, so the commands have to be
    // applied to it separately below.
    auto commit = text_session::apply_text_intent(a.replica, a.session, a.epoch, 1, typed);
    ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
    EXPECT_EQ(commit->batch.base_revision, 1u);
    a.world.apply(commit->outcome.commands);
    service.from_replica(a, commit->update);
    EXPECT_EQ(a.texts(), (std::vector<std::string>{"ab", bias == 0 ? "Xgh" : "ghX"}));
    service.expect_converged();
  }
}

TEST(TextSessionOracle, CommitsTypingAndUndoReachEveryReplicaAndTheYjsPeer) {
  Service service;
  TextBoard& a = service.a();
  TextBoard& b = service.b();
  service.from_replica(a, a.spawn_text({"hello"}));
  b.open(at(0, 5));
  std::uint32_t offset = 5;
  // Each letter goes in one place further on, at offsets 5, 6 and 7, and is sent as its own frame.
  // The clock moves by 100 between them, which must be close enough for the history to join them
  // into one step.
  for (const char* letter : {"a", "b", "c"}) {
    auto commit = b.apply({Local::InsertText{false, Json::object(), at(0, offset++), letter}});
    ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
    service.from_replica(b, commit->update);
    b.clock->advance(100);
  }
  // The number is the wire id of entity 7, 4294967296 + 7, written out because the mutation is
  // JSON text. It has to agree with wire(7), which the last check uses to read x back.
  const auto moved = local_commit::commit_local_mutations(a.replica, {}, mutation::list_from_json(J(
      R"([{"op": "set_field", "entity": 4294967303, "component": "transform", "field": "x", "value": 5}])")).value());
  ASSERT_TRUE(moved.has_value());
  a.world.apply(moved->outcome.commands);
  service.from_replica(a, moved->update);
  // The peer sets y in the same fields map where the first board set x. Different keys do not
  // compete, so both values must survive.
  service.from_peer(Json::array({{{"op", "set"},
                                  {"root", "entities"},
                                  {"path", Json::array({std::to_string(wire(7)), "components", "transform", "fields"})},
                                  {"key", "y"},
                                  {"json", 2}}}));
  service.expect_converged();
  EXPECT_EQ(a.texts(), std::vector<std::string>{"helloabc"});

  // The three keystrokes were one step: one undo takes them back everywhere.
  b.replica.close_text_session(b.session, b.epoch);
  auto undone = b.replica.pop_history(true);
  // Two things are checked: that the call succeeded, and that there was a step to undo.
  ASSERT_TRUE(undone && *undone);
  b.world.apply((*undone)->outcome.commands);
  service.from_replica(b, (*undone)->update);
  service.expect_converged();
  // Only the typing of the second board is taken back. The text spawned by the first board stays,
  // and so do x and y, which others wrote after the typing.
  EXPECT_EQ(a.texts(), std::vector<std::string>{"hello"});
  EXPECT_EQ(dump(Json(a.world.entities.at(wire(7)).at("transform"))), R"({"type":"transform","x":5,"y":2})");
}

}  // namespace
}  // namespace varkel_core::yrs_map
