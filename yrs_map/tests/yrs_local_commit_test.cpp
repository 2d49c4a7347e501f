// Local commits on the authority replica: each mutation and command written into the
// document, the strategy errors, tombstones, and a failing item whose committed part is
// still handed out to send.
#include <gtest/gtest.h>

#include <crdt/any.hpp>
#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/local_commit.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include "yrs_replica_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using history::HistoryPath;
using local_commit::commit_local_commands;
using local_commit::commit_local_mutations;
using test::J;
using test::wire;
using varkel_base::json::Json;
using Kind = ModelError::Kind;

// Lists just the two types whose strategy these tests fix by hand. The cases below show how the
// others behave: transform is written field by field, so set_opaque on it is refused, while a
// type-only locked is accepted through set_opaque.
schema::YrsSchema board_schema() {
  schema::YrsSchema schema;
  schema.component_modes = {{"text.content", component_mode::YrsComponentMode::CrdtText},
                            {"sticker", component_mode::YrsComponentMode::Opaque}};
  return schema;
}

// Has a name because CommitBoard hands its address to base_of.
const crdt::Any kVersion2{2};

// Reads the JSON of a test into typed mutations. The result is unwrapped without a check, so a
// test has to pass a list that parses; a refusal expected by a test must come from the commit and
// not from the parser.
std::vector<mutation::YrsMutation> mutations(const char* json) {
  return mutation::list_from_json(J(json)).value();
}
std::vector<world_command::WorldCommand> commands(const char* json) {
  return world_command::list_from_json(J(json)).value();
}

// A board of schema version 2 with entity 7 (a transform and a text) spawned by a commit.
struct CommitBoard : test::Board {
  // The entity is spawned through a real commit, so a board starts with a document, a world and a
  // history that went through the code under test. The check is an EXPECT because gtest's ASSERT
  // macros cannot be used in a constructor.
  CommitBoard() : test::Board(test::base_of({}, &kVersion2), board_schema()) {
    auto spawned = commit_local_commands(replica, {}, commands(R"([{"type": "spawn", "entity": 4294967303,
        "components": [{"type": "transform", "x": 0, "y": 0},
                       {"type": "text.content", "w": 1, "blocks": [{"text": "hi"}]}]}])"));
    EXPECT_TRUE(spawned.has_value());
    // The commit is given the replica but not the world, so its effect comes back as commands. The
    // tests have to apply them here and after later commits, or expect_world_matches would compare
    // an outdated world with the document.
    world.apply(spawned->outcome.commands);
  }
  // Looks the entity up in the projected snapshot. An entity that is not in it gives a null value,
  // which the delete case compares with "null", while a living entity without components gives an
  // empty array.
  Json entity(std::uint64_t id) const {
    const Json all = snapshot();
    for (const Json& e : all["entities"]) {
      if (e["id"] == id) return e["components"];
    }
    return Json();
  }
  // The raw entity map, dead ones included.
  std::optional<bool> alive(std::uint64_t id) {
    auto& doc = replica.shadow().doc();
    auto txn = doc.read().value();
    auto entities = crdt::find_root_map(txn, kEntitiesRoot).value();
    // Entities are keyed by their decimal id, so wire(6) is looked up as "4294967302".
    auto map = entities.get_map(txn, std::to_string(id));
    // No entry at all is told apart from an entry whose alive flag is false: the first means the
    // id was never written, the second is a tombstone.
    if (!map) return std::nullopt;
    return apply::read_alive(txn, *map);
  }
  // A commit's effect reaches the world and no more.
  void expect_world_matches() { EXPECT_EQ(world.entities, entity_index::index(snapshot())); }
};

TEST(LocalCommit, EachMutationWritesItsEffect) {
  struct Case {
    const char* name;
    const char* mutations;
    std::uint64_t entity;
    const char* components;  // the entity's projected components after the commit
  };
  // Expected components are listed by type, so the text stands before the transform, and the block
  // spawned as {"text": "hi"} reads back as a paragraph with one span. The sticker case writes to
  // entity 8, which was never created: the write alone brings it into the snapshot. In the revival
  // case both operations sit in one commit, and the new text replaces "hi".
  const Case cases[] = {
      {"set_field", R"([{"op": "set_field", "entity": 4294967303, "component": "transform", "field": "x", "value": 3}])",
       wire(7),
       R"([{"type": "text.content", "w": 1, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]},
           {"type": "transform", "x": 3, "y": 0}])"},
      {"set_text_field", R"([{"op": "set_text_field", "entity": 4294967303, "component": "text.content", "field": "w", "value": 5}])",
       wire(7),
       R"([{"type": "text.content", "w": 5, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]},
           {"type": "transform", "x": 0, "y": 0}])"},
      {"remove_text_field", R"([{"op": "remove_text_field", "entity": 4294967303, "component": "text.content", "field": "w"}])",
       wire(7),
       R"([{"type": "text.content", "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]},
           {"type": "transform", "x": 0, "y": 0}])"},
      {"set_opaque onto live text keeps the text",
       R"([{"op": "set_opaque", "entity": 4294967303, "component": "text.content",
            "value": {"type": "text.content", "w": 9, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]}}])",
       wire(7),
       R"([{"type": "text.content", "w": 9, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]},
           {"type": "transform", "x": 0, "y": 0}])"},
      {"set_opaque onto a removed text revives it with the new text",
       R"([{"op": "remove_component", "entity": 4294967303, "component": "text.content"},
           {"op": "set_opaque", "entity": 4294967303, "component": "text.content",
            "value": {"type": "text.content", "blocks": [{"text": "new"}]}}])",
       wire(7),
       R"([{"type": "text.content", "blocks": [{"type": "paragraph", "spans": [{"text": "new"}]}]},
           {"type": "transform", "x": 0, "y": 0}])"},
      {"set_opaque opaque and field_lww type only",
       R"([{"op": "set_opaque", "entity": 4294967304, "component": "sticker", "value": {"type": "sticker", "k": [1]}},
           {"op": "set_opaque", "entity": 4294967304, "component": "locked", "value": {"type": "locked"}}])",
       wire(8), R"([{"type": "locked"}, {"type": "sticker", "k": [1]}])"},
      {"remove_component", R"([{"op": "remove_component", "entity": 4294967303, "component": "transform"}])",
       wire(7), R"([{"type": "text.content", "w": 1, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]}])"},
      {"create then set", R"([{"op": "create", "entity": 4294967305},
           {"op": "set_field", "entity": 4294967305, "component": "transform", "field": "y", "value": 2}])",
       wire(9), R"([{"type": "transform", "y": 2}])"},
      {"delete", R"([{"op": "delete", "entity": 4294967303}])", wire(7), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh board for each case, since the expected components assume the spawned values x 0, y
    // 0 and w 1 wherever the case does not change them.
    CommitBoard board;
    auto commit = commit_local_mutations(board.replica, {{}, {}, std::nullopt}, mutations(c.mutations));
    ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
    board.world.apply(commit->outcome.commands);
    EXPECT_EQ(commit->outcome.cause, reconcile::ReconcileCause::Local);
    // The commit itself is what can be undone, and as nothing has been undone yet there is nothing
    // to redo.
    EXPECT_TRUE(commit->can_undo);
    EXPECT_FALSE(commit->can_redo);
    EXPECT_EQ(board.entity(c.entity), J(c.components));
    board.expect_world_matches();
    // The update carries the whole effect: a peer that applies it projects the same.
    test::Peer peer(test::whole_update(board.replica.shadow().doc()));
    EXPECT_EQ(projection::doc_to_snapshot(peer.doc).value(), board.snapshot());
  }
}

// Sends six commands as one commit: two on the spawned entity 7 and four on entity 14, which the
// document has never seen.
TEST(LocalCommit, EachCommandWritesItsEffect) {
  CommitBoard board;
  // set_component onto a live text only writes box fields; onto a dead entity nothing.
  auto commit = commit_local_commands(board.replica, {}, commands(R"([
      {"type": "set_component", "entity": 4294967303, "component": {"type": "transform", "x": 4}},
      {"type": "remove_component", "entity": 4294967303, "component_type": "text.content"},
      {"type": "despawn", "entity": 4294967310},
      {"type": "set_component", "entity": 4294967310, "component": {"type": "transform", "x": 1}},
      {"type": "add_component", "entity": 4294967310, "component": {"type": "locked"}},
      {"type": "remove_component", "entity": 4294967310, "component_type": "transform"}])"));
  ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
  board.world.apply(commit->outcome.commands);
  // set_component writes the whole record, so a field it leaves out goes away: the transform was x
  // 0, y 0 and is now just x 4. The text is missing because the second command removed it.
  EXPECT_EQ(board.entity(wire(7)), J(R"([{"type": "transform", "x": 4}])"));
  EXPECT_EQ(board.alive(wire(14)), std::nullopt);  // despawn of an unseen id writes nothing
  board.expect_world_matches();

  // A removed text added again takes its new text: a fresh instance, not the fence.
  commit = commit_local_commands(board.replica, {}, commands(R"([{"type": "add_component", "entity": 4294967303,
      "component": {"type": "text.content", "blocks": [{"text": "new"}]}}])"));
  ASSERT_TRUE(commit.has_value()) << message(commit.error().error);
  // Index 0 is the text, as it sorts before the transform.
  EXPECT_EQ(board.entity(wire(7))[0]["blocks"][0]["spans"][0]["text"], "new");

  // A spawn counts as one path for the entity, however many components it brings: three components
  // here, one path.
  EXPECT_EQ(local_commit::command_paths(commands(R"([{"type": "spawn", "entity": 4294967303, "components":
      [{"type": "a"}, {"type": "b"}, {"type": "c"}]}])")),
            history::HistoryPaths{{HistoryPath::Entity{wire(7)}}});
  // Changes to components of an existing entity give one path per component. Component a is set
  // twice and still listed once, so three commands give two paths.
  EXPECT_EQ(local_commit::command_paths(commands(R"([{"type": "set_component", "entity": 4294967303, "component": {"type": "a"}},
      {"type": "remove_component", "entity": 4294967303, "component_type": "b"},
      {"type": "set_component", "entity": 4294967303, "component": {"type": "a", "x": 1}}])")),
            (history::HistoryPaths{{HistoryPath::Component{wire(7), "a"}}, {HistoryPath::Component{wire(7), "b"}}}));
}

// Follows one id that was never spawned through delete and create, reading the raw alive flag
// after each step because the snapshot cannot show a tombstone.
TEST(LocalCommit, DeleteOfAnUnseenIdLeavesATombstoneThatCreateRevives) {
  CommitBoard board;
  ASSERT_TRUE(commit_local_mutations(board.replica, {}, mutations(R"([{"op": "delete", "entity": 4294967302}])")));
  // False rather than no value: a delete mutation writes an entry for an id the document has never
  // seen. A despawn command for such an id differs, as the previous test shows, and writes none.
  EXPECT_EQ(board.alive(wire(6)), false);
  ASSERT_TRUE(commit_local_mutations(board.replica, {}, mutations(R"([{"op": "create", "entity": 4294967302}])")));
  EXPECT_EQ(board.alive(wire(6)), true);
  // An empty array means the entity is there without components; had it stayed dead, the lookup
  // would have given null.
  EXPECT_EQ(board.entity(wire(6)), Json::array());
}

TEST(LocalCommit, AnEmptyCommitStillPreparesTheHistoryAndEncodesNoChange) {
  CommitBoard board;
  // The mutation list is empty while the history argument is filled, so the commit has to succeed
  // without any item to write.
  auto commit = commit_local_mutations(board.replica, {{wire(7)}, {wire(8)}, "g"}, {});
  ASSERT_TRUE(commit.has_value());
  EXPECT_TRUE(commit->outcome.commands.empty());
  // The peer starts from everything the board holds, so whatever the update might add on top would
  // show up in its state vector.
  test::Peer peer(test::whole_update(board.replica.shadow().doc()));
  // The read transaction is a temporary and has ended before the update is applied in the next
  // statement.
  const auto before = peer.doc.read().value().state_vector();
  ASSERT_TRUE(peer.doc.apply_update(commit->update));
  EXPECT_EQ(peer.doc.read().value().state_vector(), before);
}

TEST(LocalCommit, DocumentIndependentChecksRefuseTheCommitBeforeAnythingIsWritten) {
  struct Case {
    const char* mutations;
    ModelError error;
  };
  // The first three cases use an operation that does not fit the strategy of the component. The
  // fourth names blocks, which is not a box field, and takes its expected error from the validator
  // itself. The fifth puts a valid write of x before the value 2^54 + 1, so it shows that the
  // whole list is checked before the first item is written: x has to stay 0.
  const Case cases[] = {
      {R"([{"op": "set_opaque", "entity": 4294967303, "component": "transform", "value": {"type": "transform", "x": 1}}])",
       ModelError::of(Kind::StrategyMismatch, "set_opaque", "transform")},
      {R"([{"op": "set_field", "entity": 4294967303, "component": "text.content", "field": "w", "value": 1}])",
       ModelError::of(Kind::StrategyMismatch, "set_field", "text.content")},
      {R"([{"op": "set_text_field", "entity": 4294967303, "component": "transform", "field": "x", "value": 1}])",
       ModelError::of(Kind::StrategyMismatch, "set_text_field", "transform")},
      {R"([{"op": "remove_text_field", "entity": 4294967303, "component": "text.content", "field": "blocks"}])",
       text::validate_box_field("blocks").error()},
      {R"([{"op": "set_field", "entity": 4294967303, "component": "transform", "field": "x", "value": 1},
           {"op": "set_field", "entity": 4294967303, "component": "transform", "field": "y", "value": 18014398509481985}])",
       ModelError::from({mapping::MappingError::Kind::IntegerOutOfRange, "18014398509481985"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mutations);
    CommitBoard board;
    const Json before = board.snapshot();
    const bool could_undo = board.replica.history().undo_stack().size();
    auto commit = commit_local_mutations(board.replica, {}, mutations(c.mutations));
    ASSERT_FALSE(commit.has_value());
    EXPECT_EQ(commit.error().error, c.error);
    // An empty update tells the caller that there is nothing to send to the other replicas.
    EXPECT_TRUE(commit.error().update.empty());
    EXPECT_EQ(board.snapshot(), before);
    EXPECT_EQ(static_cast<bool>(board.replica.history().undo_stack().size()), could_undo);
  }
  // The operation comes first and the component second, both in the arguments and in the message.
  EXPECT_EQ(message(ModelError::of(Kind::StrategyMismatch, "set_opaque", "transform")),
            "op set_opaque on component transform contradicts its fixed strategy");
}

TEST(LocalCommit, AnItemFailingInsideTheTransactionStillHandsOutWhatWasCommitted) {
  CommitBoard board;
  // Taken before the failing commit, so the peer holds just the state on which the update of that
  // commit builds.
  test::Peer peer(test::whole_update(board.replica.shadow().doc()));
  // The text of entity 8 does not exist yet, so a value that is no object fails only once
  // the first item is written.
  auto failed = commit_local_mutations(board.replica, {}, mutations(R"([
      {"op": "set_field", "entity": 4294967303, "component": "transform", "field": "x", "value": 5},
      {"op": "set_opaque", "entity": 4294967304, "component": "text.content", "value": "plain"}])"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().error, ModelError::of(Kind::ComponentNotObject));
  // A failure does not roll back the items before it: x is already 5 in the document. The error
  // therefore carries both the update for the other replicas and the outcome for the local world,
  // and the caller has to use both or these fall behind the document.
  ASSERT_FALSE(failed.error().update.empty());
  ASSERT_TRUE(failed.error().outcome.has_value());
  board.world.apply(failed.error().outcome->commands);
  board.expect_world_matches();
  ASSERT_TRUE(peer.doc.apply_update(failed.error().update));

  // The next commit's update integrates at the peer at once: nothing is left pending.
  auto next = commit_local_mutations(board.replica, {}, mutations(R"([
      {"op": "set_field", "entity": 4294967303, "component": "transform", "field": "y", "value": 6}])"));
  ASSERT_TRUE(next.has_value());
  // This update builds on the blocks of the failed commit. A peer that had not been given those
  // first could not integrate it yet.
  ASSERT_TRUE(peer.doc.apply_update(next->update));
  EXPECT_EQ(projection::doc_to_snapshot(peer.doc).value(), board.snapshot());
  // Index 1 is the transform, after the text. The 5 comes from the commit that reported an error,
  // the 6 from the one after it.
  EXPECT_EQ(board.entity(wire(7))[1], J(R"({"type": "transform", "x": 5, "y": 6})"));
}

// Counterpart of the previous test: the failure again happens inside the transaction, but at the
// first item, so no write precedes it.
TEST(LocalCommit, AnItemRefusedBeforeItWroteAnythingHandsOutNothingToSend) {
  CommitBoard board;
  test::Board peer(test::whole_update(board.replica.shadow().doc()), board_schema(), 6);
  const Json before = board.snapshot();
  // A whole new text over the stored one: refused inside the transaction, at its first item.
  auto refused = commit_local_commands(board.replica, {}, commands(R"([{"type": "set_component", "entity": 4294967303,
      "component": {"type": "text.content", "blocks": [{"text": "ho"}]}}])"));
  ASSERT_FALSE(refused.has_value());
  // The record brings the text "ho" for an entity whose stored text is "hi". A whole write onto a
  // live text may change box fields but not the content.
  EXPECT_EQ(refused.error().error, ModelError::of(Kind::LegacyTextWriterFenced));
  EXPECT_TRUE(refused.error().update.empty());
  EXPECT_EQ(board.snapshot(), before);

  auto next = commit_local_mutations(board.replica, {}, mutations(R"([
      {"op": "set_field", "entity": 4294967303, "component": "transform", "field": "y", "value": 6}])"));
  ASSERT_TRUE(next.has_value());
  // The peer was not sent anything for the refused commit. That it still ends up equal to the
  // board shows that the refused commit left no blocks behind on which this update depends.
  peer.remote(next->update);
  EXPECT_EQ(peer.snapshot(), board.snapshot());
}

TEST(LocalCommit, AWholeComponentWriteKeepsAnotherUsersConcurrentChangeToADifferentField) {
  struct Case {
    const char* name;
    const char* whole;   // the record a writes whole
    const char* other;   // b's concurrent change to another field
    const char* field;   // that field
    const char* merged;  // the component both end with
  };
  // In the first case a drops y (spawned as 0) by leaving it out, while b sets y to 7. The merge
  // keeps b's 7 beside a's x 5 and z 1, so leaving a field out does not beat a concurrent write to
  // it. In the second case a drops w and adds h, and b adds k: w is gone, h and k both stay.
  const Case cases[] = {
      {"fields of a record", R"({"type": "transform", "x": 5, "z": 1})",
       R"([{"op": "set_field", "entity": 4294967303, "component": "transform", "field": "y", "value": 7}])", "y",
       R"({"type": "transform", "x": 5, "y": 7, "z": 1})"},
      {"box fields of a text",
       R"({"type": "text.content", "h": 3, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]})",
       R"([{"op": "set_text_field", "entity": 4294967303, "component": "text.content", "field": "k", "value": 9}])", "k",
       R"({"type": "text.content", "h": 3, "k": 9, "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitBoard a;
    // Copied from a before either side edits. This is what makes the two later commits concurrent.
    test::Board b(test::whole_update(a.replica.shadow().doc()), board_schema(), 6);
    const Json whole = J(c.whole);
    const Json merged = J(c.merged);
    const std::string type = whole["type"].get<std::string>();
    const world_command::WorldCommand set{
        world_command::SetComponent{entity::EntityId::from_bits(wire(7)).value(), whole}};
    // The command is passed as a pointer and a count, a list of one.
    auto from_a = commit_local_commands(a.replica, {}, {&set, 1});
    ASSERT_TRUE(from_a.has_value()) << message(from_a.error().error);
    a.world.apply(from_a->outcome.commands);
    // The local result is the record as written: a field it no longer carries is gone.
    EXPECT_EQ(a.world.entities.at(wire(7)).at(type), whole);
    auto from_b = commit_local_mutations(b.replica, {}, mutations(c.other));
    ASSERT_TRUE(from_b.has_value()) << message(from_b.error().error);
    b.world.apply(from_b->outcome.commands);

    // The updates are exchanged only after both commits are made. If one side received the other's
    // change before its own commit, that commit would follow it and no longer be concurrent.
    a.remote(from_b->update);
    b.remote(from_a->update);
    // The cast gives both pointers in the braces the same type; with a CommitBoard pointer beside
    // a Board pointer the list type could not be deduced.
    for (test::Board* board : {static_cast<test::Board*>(&a), &b}) {
      EXPECT_EQ(board->world.entities.at(wire(7)).at(type), merged);
      EXPECT_EQ(board->world.entities, entity_index::index(board->snapshot()));
    }
    // Undo never takes the other user's change back.
    if (auto undone = a.replica.pop_history(true).value()) {
      a.world.apply(undone->outcome.commands);
      b.remote(undone->update);
    }
    EXPECT_EQ(b.snapshot(), a.snapshot());
    // Checks just the field b wrote, which has to survive a's undo: y stays 7 and k stays 9.
    EXPECT_EQ(a.world.entities.at(wire(7)).at(type)[c.field], merged[c.field]);
  }
}

TEST(LocalCommit, AValueNestedDeeperThanDocumentsDecodeIsRefusedAndLaterEditsReachTheOtherReplica) {
  // One level more than allowed when it stands alone as the value of a field.
  const Json deep = test::nested(crdt::kMaxAnyDepth + 1);
  // Exactly at the limit by itself. Placed as member k of a sticker or a paragraph, the enclosing
  // object adds the level that takes it over.
  const Json deep_inside = test::nested(crdt::kMaxAnyDepth);  // under an object of its own
  // Builds a text with one paragraph holding one span. The paragraph argument may bring keys of
  // its own, and its spans are filled in here.
  auto text = [](Json span, Json paragraph) {
    paragraph["spans"] = Json::array({std::move(span)});
    return Json{{"type", "text.content"}, {"blocks", Json::array({std::move(paragraph)})}};
  };
  // Wraps the record as the single component of entity 8, which the board does not have yet.
  auto spawn = [](Json record) {
    return Json::array({{{"type", "spawn"}, {"entity", wire(8)}, {"components", Json::array({std::move(record)})}}});
  };
  struct Case {
    const char* name;
    Json items;
    bool commands;
  };
  // Takes the deep value through each route into the document: a field, an opaque record, a box
  // field, a whole component, and a spawn with the depth in a record, a span style or a paragraph
  // key.
  const Case cases[] = {
      {"set_field", Json::array({{{"op", "set_field"}, {"entity", wire(7)}, {"component", "transform"},
                                  {"field", "x"}, {"value", deep}}}), false},
      {"set_opaque", Json::array({{{"op", "set_opaque"}, {"entity", wire(7)}, {"component", "sticker"},
                                   {"value", {{"type", "sticker"}, {"k", deep_inside}}}}}), false},
      {"set_text_field", Json::array({{{"op", "set_text_field"}, {"entity", wire(7)}, {"component", "text.content"},
                                       {"field", "w"}, {"value", deep}}}), false},
      {"set_component", Json::array({{{"type", "set_component"}, {"entity", wire(7)},
                                      {"component", {{"type", "transform"}, {"x", deep}}}}}), true},
      {"spawn", spawn({{"type", "transform"}, {"x", deep}}), true},
      {"spawn of a text with a deep style", spawn(text({{"text", "a"}, {"color", deep}}, Json::object())), true},
      {"spawn of a text with a deep paragraph key", spawn(text({{"text", "a"}}, {{"k", deep_inside}})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitBoard a;
    test::Board b(test::whole_update(a.replica.shadow().doc()), board_schema(), 6);
    const Json before = a.snapshot();
    // The flag picks both the parser and the commit function; the items are commands or mutations
    // and cannot be read as the other.
    auto refused = c.commands ? commit_local_commands(a.replica, {}, world_command::list_from_json(c.items).value())
                              : commit_local_mutations(a.replica, {}, mutation::list_from_json(c.items).value());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().error, ModelError::from({mapping::MappingError::Kind::NestingTooDeep, {}}));
    EXPECT_TRUE(refused.error().update.empty());
    // For the spawn cases this also shows that entity 8 was not created halfway, without its
    // component.
    EXPECT_EQ(a.snapshot(), before);

    // Nothing is left unsent: the next edit integrates at the other replica at once.
    auto next = commit_local_mutations(a.replica, {}, mutations(R"([
        {"op": "set_field", "entity": 4294967303, "component": "transform", "field": "y", "value": 6}])"));
    ASSERT_TRUE(next.has_value());
    b.remote(next->update);
    EXPECT_EQ(b.snapshot(), a.snapshot());
    // The x of 0 is the spawned value, so nothing of the refused record arrived; y is 6 from the
    // edit just sent.
    EXPECT_EQ(b.world.entities.at(wire(7)).at("transform"), J(R"({"type": "transform", "x": 0, "y": 6})"));
  }
  EXPECT_EQ(message(ModelError::from({mapping::MappingError::Kind::NestingTooDeep, {}})),
            "value nests arrays and objects deeper than 128 levels, more than the document can carry");

  // As deep as a document decodes is stored and reaches the other replica.
  CommitBoard a;
  test::Board b(test::whole_update(a.replica.shadow().doc()), board_schema(), 6);
  // The boundary from the other side: this depth is accepted as the value of x, one more was
  // refused above. The transform record around x does not count as a level, because set_field
  // writes the field by itself.
  const Json at_limit = test::nested(crdt::kMaxAnyDepth);
  auto stored = commit_local_mutations(a.replica, {}, mutation::list_from_json(Json::array({{
      {"op", "set_field"}, {"entity", wire(7)}, {"component", "transform"}, {"field", "x"}, {"value", at_limit}}})).value());
  ASSERT_TRUE(stored.has_value()) << message(stored.error().error);
  b.remote(stored->update);
  EXPECT_EQ(b.world.entities.at(wire(7)).at("transform")["x"], at_limit);
}

}  // namespace
}  // namespace varkel_core::yrs_map
