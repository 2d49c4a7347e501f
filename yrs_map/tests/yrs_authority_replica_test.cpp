// The authority replica: what its observer records, undo steps and their metas, undo and
// redo after a remote update, and reconciles of touched entities.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/history.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/touched.hpp>
#include "yrs_replica_fixtures.hpp"

namespace varkel_core::yrs_map {
namespace {

using authority_replica::AuthorityReplica;
using history::HistoryContext;
using history::HistoryPath;
using history::HistoryPaths;
using reconcile::ReconcileCause;
using test::J;
using test::wire;
using varkel_base::json::dump;
using varkel_base::json::Json;
using Write = std::function<void(crdt::Transaction&, crdt::Map)>;

// With text.content marked as structural text, a change to one of its plain fields is recorded as
// a change of the whole component. Other components keep the default mode and are recorded field
// by field.
schema::YrsSchema text_schema() {
  schema::YrsSchema schema;
  schema.component_modes = {{"text.content", component_mode::YrsComponentMode::CrdtText}};
  return schema;
}

// Stored field by field (the tests' schema of the writer is empty), which is all the
// observer's paths depend on.
const test::Records kTextBoard = {
    {wire(7), {J(R"({"type": "transform", "x": 0, "y": 0})"), J(R"({"type": "text.content", "w": 1})")}},
    {wire(8), {J(R"({"type": "transform", "x": 0, "y": 0})")}},
    {wire(9), {J(R"({"type": "transform", "x": 0, "y": 0})")}},
};

// The path helpers take the short entity index and convert it with wire(), as the writes do, so
// expected paths and written keys name the same entity.
HistoryPath field(std::uint32_t index, const char* component, const char* name) {
  return {HistoryPath::Field{wire(index), component, name}};
}
HistoryPath component(std::uint32_t index, const char* component) {
  return {HistoryPath::Component{wire(index), component}};
}
HistoryPath whole(std::uint32_t index) { return {HistoryPath::Entity{wire(index)}}; }

// Returns a write to be run later inside the caller's transaction, so one commit can combine
// several of them. It captures the two name pointers, not their text, so they must outlive the
// returned function; string literals do.
Write set(std::uint32_t index, const char* name, double value, const char* component = "transform") {
  return [=](crdt::Transaction& txn, crdt::Map entities) {
    test::set_field(txn, entities, wire(index), component, name, crdt::Any{value});
  };
}

// The selections before and after a change, and the group that lets nearby changes merge. Without
// a group a change stays a step of its own.
HistoryContext context(std::vector<std::uint64_t> before, std::vector<std::uint64_t> after,
                       std::optional<std::string> group = std::nullopt) {
  return {std::move(before), std::move(after), std::move(group)};
}

// Looks up one field in a projected snapshot. A missing entity, component or field gives a null
// value, so a comparison with an expected number fails instead of throwing.
Json field_of(const Json& snapshot, std::uint64_t id, const char* type, const char* name) {
  for (const Json& entity : snapshot["entities"]) {
    if (entity["id"] != id) continue;
    for (const Json& record : entity["components"]) {
      if (record["type"] == type) return record.value(name, Json());
    }
  }
  return Json();
}

// The board's world is built up from the commands applied to it, so equality with a fresh index of
// the snapshot shows that no command was missing or wrong. Apply the last outcome's commands
// before calling this, or the world lags behind the document.
void expect_world_matches(const test::Board& board) {
  EXPECT_EQ(board.world.entities, entity_index::index(board.snapshot()));
  EXPECT_EQ(board.replica.known(), board.world.entities);
}

// Runs each kind of write on a fresh document and checks what the observer records: the history
// paths, the touched entities, and whether only a full reconcile can cover the change.
TEST(Touched, PathsOfEachKindOfChange) {
  struct Case {
    const char* name;
    Write write;
    std::vector<HistoryPath> paths;
    std::set<std::uint64_t> entities;
    bool full = false;
  };
  const std::string seven = std::to_string(wire(7));
  // Removing an entity's key and setting its alive flag to false give the same whole-entity path.
  // The last two keys are not the plain decimal form of an entity id ("07" would have to be "7"),
  // so they add no path and no entity and set the full flag instead.
  const Case cases[] = {
      {"new entity", [](crdt::Transaction& txn, crdt::Map e) { e.insert_map(txn, std::to_string(wire(5))); },
       {whole(5)}, {wire(5)}},
      {"entity key deleted", [&](crdt::Transaction& txn, crdt::Map e) { e.remove(txn, seven); }, {whole(7)}, {wire(7)}},
      {"entity deleted",
       [&](crdt::Transaction& txn, crdt::Map e) { e.get_map(txn, seven)->set(txn, "alive", crdt::Any{false}); },
       {whole(7)}, {wire(7)}},
      {"component added",
       [&](crdt::Transaction& txn, crdt::Map e) {
         e.get_map(txn, seven)->get_map(txn, "components")->insert_map(txn, "bounds");
       },
       {component(7, "bounds")}, {wire(7)}},
      {"component removed",
       [](crdt::Transaction& txn, crdt::Map e) {
         test::instance(txn, e, wire(7), "transform").set(txn, "alive", crdt::Any{false});
       },
       {component(7, "transform")}, {wire(7)}},
      {"two fields of two entities",
       [](crdt::Transaction& txn, crdt::Map e) {
         set(7, "x", 1)(txn, e);
         set(8, "y", 1)(txn, e);
       },
       {field(7, "transform", "x"), field(8, "transform", "y")}, {wire(7), wire(8)}},
      {"structural text field", set(7, "w", 2, "text.content"), {component(7, "text.content")}, {wire(7)}},
      {"key with a leading zero", [](crdt::Transaction& txn, crdt::Map e) { e.insert_map(txn, "07"); }, {}, {}, true},
      {"key that is no number", [](crdt::Transaction& txn, crdt::Map e) { e.insert_map(txn, "abc"); }, {}, {}, true},
  };
  const auto base = test::base_of(kTextBoard);
  const auto schema = text_schema();
  for (const Case& c : cases) {
    crdt::Doc doc(5);
    ASSERT_TRUE(doc.apply_update(base));
    auto entities = doc.get_map(kEntitiesRoot).value();
    touched::Touched record;
    // Observing starts after the base update is applied, so the record holds only what the case
    // writes and not the creation of the whole board.
    const auto subscription = doc.observe_deep(
        entities, [&](const std::vector<crdt::Event>& events, const crdt::Transaction&) {
          touched::record(record, events, schema);
        });
    {
      // The inner block ends the transaction, and with it delivers the events, before the record
      // is checked.
      auto txn = doc.transact("test").value();
      c.write(txn, entities);
    }
    EXPECT_EQ(record.paths, HistoryPaths(c.paths.begin(), c.paths.end())) << c.name;
    EXPECT_EQ(record.entities, c.entities) << c.name;
    EXPECT_EQ(record.full, c.full) << c.name;
  }
}

// Two commits are joined into one step only if they share a group, come close enough together and
// have no remote update between them. The cases break these conditions one at a time.
TEST(AuthorityHistory, ChangesOfOneGroupWithinTheCaptureTimeoutFormOneStep) {
  struct Case {
    const char* name;
    double gap_ms;
    std::optional<std::string> first_group;
    std::optional<std::string> second_group;
    bool remote_between;
    std::size_t steps;
  };
  // Gaps of 300 and 600 ms lie on either side of the capture timeout. Two commits that both lack a
  // group do not count as having the same one.
  const Case cases[] = {
      {"same group, 300 ms", 300, "g", "g", false, 1},
      {"same group, 600 ms", 600, "g", "g", false, 2},
      {"no group", 300, std::nullopt, std::nullopt, false, 2},
      {"other group", 300, "g", "h", false, 2},
      {"remote update between", 300, "g", "g", true, 2},
  };
  const auto base = test::base_of(kTextBoard);
  for (const Case& c : cases) {
    test::Board board(base);
    test::Peer peer(base);
    board.commit(context({1}, {2}, c.first_group), {field(7, "transform", "x")}, set(7, "x", 1));
    // The gap is split in two so that a remote update falls in the middle: 300 ms becomes 150, the
    // update, then 150. The total is the same in cases without a remote update.
    board.clock->advance(c.gap_ms / 2);
    // The remote write is to entity 8 while both commits write entity 7, so it is the arrival of
    // the update that ends the step, not a conflict over a field.
    if (c.remote_between) board.remote(peer.edit(set(8, "x", 5)));
    board.clock->advance(c.gap_ms / 2);
    board.commit(context({2}, {3}, c.second_group), {field(7, "transform", "y")}, set(7, "y", 1));
    ASSERT_EQ(board.replica.history().undo_stack().size(), c.steps) << c.name;
    if (c.steps == 1) {
      // A merged step keeps the selection from before its first change, {1}, and the one from
      // after its last, {3}. The {2} in the middle is dropped, and the paths of both changes are
      // united.
      const history::HistoryMeta merged{context({1}, {3}, "g"),
                                        {field(7, "transform", "x"), field(7, "transform", "y")}};
      EXPECT_EQ(board.replica.meta_of(board.replica.history().undo_stack().back()), merged);
    }
  }
}

// A step stays on the history whatever another user writes after it; undoing it takes back
// what it wrote, except a field the other user has written since, which keeps their value.
TEST(AuthorityHistory, RemoteEditsKeepTheStepsAndTheirUndoLeavesWhatTheyWrote) {
  struct Case {
    const char* name;
    Write remote;
    double x;  // after the undo
    double y;
  };
  // The step sets x and y from 0 to 1, so a plain undo gives 0 and 0. In the first case the peer
  // has since set x to 5: x stays 5 and only y goes back to 0.
  const Case cases[] = {
      {"same field", set(7, "x", 5), 5, 0},
      {"another field of it", set(7, "w", 5), 0, 0},
      {"another entity", set(8, "x", 5), 0, 0},
  };
  const auto base = test::base_of(kTextBoard);
  for (const Case& c : cases) {
    test::Board board(base);
    test::Peer peer(base);
    const auto step = [](crdt::Transaction& txn, crdt::Map entities) {
      set(7, "x", 1)(txn, entities);
      set(7, "y", 1)(txn, entities);
    };
    // The peer takes in the step before it writes, so its edit comes after the step instead of
    // being concurrent with it. Without this the value that wins for x would not be settled by the
    // order of the test.
    ASSERT_TRUE(peer.doc.apply_update(board.commit(context({1}, {2}), {field(7, "transform", "x"), field(7, "transform", "y")}, step)));
    board.remote(peer.edit(c.remote));
    ASSERT_EQ(board.replica.history().undo_stack().size(), 1u) << c.name;
    auto undone = board.replica.pop_history(true).value();
    ASSERT_TRUE(undone) << c.name;
    // The world has to receive the undo's commands before it can be compared with the document.
    board.world.apply(undone->outcome.commands);
    EXPECT_EQ(field_of(undone->after, wire(7), "transform", "x"), Json(c.x)) << c.name;
    EXPECT_EQ(field_of(undone->after, wire(7), "transform", "y"), Json(c.y)) << c.name;
    expect_world_matches(board);
    // The other user's replica takes the undo to the same document.
    ASSERT_TRUE(peer.doc.apply_update(undone->update));
    EXPECT_EQ(dump(projection::doc_to_snapshot(peer.doc).value()), dump(board.snapshot())) << c.name;
  }
}

// Checks the store that holds step metas apart from the history stacks. Adding a meta returns a
// JSON handle, and later lookups, growth and cleanup go through that handle.
TEST(AuthorityHistory, StepMetasGrowAndAreForgottenOffTheStacks) {
  history::StepMetas metas;
  const Json first = metas.add({context({1}, {2}), {field(7, "transform", "x")}});
  const Json second = metas.add({context({3}, {4}), {whole(8)}});
  // Growing keeps the earlier "before" selection {1} and takes the later "after" selection {6},
  // skipping {2} and {5}. The group "g" comes from the later context, since the first one had
  // none.
  metas.grow(first, {context({5}, {6}, "g"), {field(9, "transform", "x")}});
  EXPECT_EQ(metas.of(first), (history::HistoryMeta{context({1}, {6}, "g"),
                                                   {field(7, "transform", "x"), field(9, "transform", "x")}}));
  // A handle that the store does not know gives an empty meta, not an error.
  EXPECT_EQ(metas.of(Json::object()), history::HistoryMeta{});

  // The list names the handles still on a stack. Only the second is listed, so the first meta is
  // forgotten and its handle then reads as unknown.
  const Json* stacked[] = {&second};
  metas.keep_only(stacked);
  EXPECT_EQ(metas.size(), 1u);
  EXPECT_EQ(metas.of(first), history::HistoryMeta{});
  EXPECT_EQ(metas.of(second), (history::HistoryMeta{context({3}, {4}), {whole(8)}}));
}

// Delivers the same remote update twice. The repeat must not end, drop or reorder any step,
// although a new remote update does end the open one.
TEST(AuthorityHistory, AnUpdateAlreadyIntegratedLeavesTheStacksAlone) {
  const auto base = test::base_of(kTextBoard);
  test::Board board(base);
  test::Peer peer(base);
  const auto update = peer.edit(set(8, "x", 5));
  EXPECT_EQ(board.remote(update).commands.size(), 1u);
  // Two local steps write the same field as the remote update, and undoing the second leaves one
  // step on each stack. A repeat that was treated as a new change could then show up in either
  // stack or as a command.
  board.commit(context({}, {}), {field(8, "transform", "x")}, set(8, "x", 1));
  board.clock->advance(1000);
  board.commit(context({}, {}), {field(8, "transform", "x")}, set(8, "x", 2));
  ASSERT_TRUE(board.replica.pop_history(true).value());
  const auto again = board.remote(update);
  EXPECT_TRUE(again.commands.empty());
  EXPECT_EQ(again.touched_entities, 0u);
  EXPECT_EQ(board.replica.history().undo_stack().size(), 1u);
  EXPECT_EQ(board.replica.history().redo_stack().size(), 1u);
}

// Walks two steps back and forward again and checks that each move returns the selection of the
// step it moves, with the world matching the document after every move.
TEST(AuthorityHistory, UndoAndRedoRestoreEachStepsOwnSelections) {
  test::Board board(test::base_of(kTextBoard));
  board.commit(context({1}, {2}), {field(7, "transform", "x")}, set(7, "x", 1));
  board.clock->advance(1000);
  board.commit(context({2}, {3}), {field(7, "transform", "y")}, set(7, "y", 1));
  // Prepared for a change that never came: no step may take it.
  board.replica.prepare_history_context(context({90}, {91}, "g"), {whole(99)});

  // An undo returns the step's selection from before it and a redo the one from after it. The
  // steps went {1} to {2} and {2} to {3}, so two undos give {2} then {1}, and two redos give {2}
  // then {3}.
  const std::vector<std::pair<bool, std::vector<std::uint64_t>>> steps = {
      {true, {2}}, {true, {1}}, {false, {2}}, {false, {3}}};
  for (const auto& [undo, selection] : steps) {
    auto commit = board.replica.pop_history(undo).value();
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->selection, selection);
    EXPECT_EQ(commit->outcome.cause, undo ? ReconcileCause::Undo : ReconcileCause::Redo);
    board.world.apply(commit->outcome.commands);
    expect_world_matches(board);
    // This holds just once, after the second undo, when the undo stack is empty and both steps can
    // be inspected on the redo side.
    if (undo && selection == std::vector<std::uint64_t>{1}) {
      // Both steps wait on the redo stack with their own metas.
      const auto& redo = board.replica.history().redo_stack();
      ASSERT_EQ(redo.size(), 2u);
      // The y step was undone first, so it lies at the bottom. The x step is on top and is the
      // next to be redone.
      EXPECT_EQ(board.replica.meta_of(redo[0]), (history::HistoryMeta{context({2}, {3}), {field(7, "transform", "y")}}));
      EXPECT_EQ(board.replica.meta_of(redo[1]), (history::HistoryMeta{context({1}, {2}), {field(7, "transform", "x")}}));
    }
  }
  // After both redos the steps are back in their first order, with the y step on top and its meta
  // unchanged by the round trip.
  const auto& undo_stack = board.replica.history().undo_stack();
  ASSERT_EQ(undo_stack.size(), 2u);
  EXPECT_EQ(board.replica.meta_of(undo_stack[1]), (history::HistoryMeta{context({2}, {3}), {field(7, "transform", "y")}}));
}

TEST(AuthorityHistory, PopHistoryOnEmptyStacksBusyDocumentsAndRevertedSteps) {
  const auto base = test::base_of(kTextBoard);
  test::Board board(base);
  // Having nothing to undo or redo is a success that holds no commit, unlike the busy document
  // below, which is an error.
  EXPECT_FALSE(board.replica.pop_history(true).value());
  EXPECT_FALSE(board.replica.pop_history(false).value());

  const auto committed = board.commit(context({1}, {2}), {field(7, "transform", "x")}, set(7, "x", 1));
  {
    // An open read transaction keeps the undo from getting the write access it needs. The inner
    // block ends the read so that the later undo can run.
    const auto reading = board.replica.shadow().doc().read().value();
    const auto busy = board.replica.pop_history(true);
    ASSERT_FALSE(busy);
    EXPECT_EQ(message(busy.error().error), "unexpected on-Doc shape: canonical history transaction busy");
    // The error has room for an update, but nothing was written before the failure, so there is
    // nothing to send to others.
    EXPECT_TRUE(busy.error().update.empty());
  }
  // The refused attempt left the step on its stack, so the same undo now succeeds.
  auto undone = board.replica.pop_history(true).value();
  ASSERT_TRUE(undone);
  EXPECT_FALSE(undone->can_undo);
  EXPECT_TRUE(undone->can_redo);
  EXPECT_EQ(board.replica.history().redo_stack().size(), 1u);
  EXPECT_EQ(field_of(undone->before, wire(7), "transform", "x"), Json(1));
  EXPECT_EQ(field_of(undone->after, wire(7), "transform", "x"), Json(0));
  // The command carries the whole transform as it stands after the undo, with y included, although
  // only x changed.
  EXPECT_EQ(dump(world_command::list_to_json(undone->outcome.commands)),
            R"([{"component":{"type":"transform","x":0,"y":0},"entity":)" + std::to_string(wire(7)) +
                R"(,"type":"set_component"}])");
  test::Peer peer(base);
  // A peer starting from the same base needs the commit and then the undo's update to reach the
  // same document, so the undo travels as an ordinary update.
  ASSERT_TRUE(peer.doc.apply_update(committed));
  ASSERT_TRUE(peer.doc.apply_update(undone->update));
  EXPECT_EQ(dump(projection::doc_to_snapshot(peer.doc).value()), dump(board.snapshot()));
}

// A step whose change was since overwritten without a remote update (by an untracked write
// of this replica) changes nothing when undone: it leaves the stack alone, and the older step
// stays for the next undo.
TEST(AuthorityHistory, AnUndoOfAStepThatChangesNothingTakesItAlone) {
  // Sets y to 9 under an origin that the history does not track, so no step is added and the
  // existing ones stay. The transaction must end before the reconcile, which then brings the world
  // up to date.
  const auto overwrite_y = [](test::Board& board) {
    auto& doc = board.replica.shadow().doc();
    {
      auto entities = doc.get_map(kEntitiesRoot).value();
      auto txn = doc.transact("varkel:migration").value();
      set(7, "y", 9)(txn, entities);
    }
    board.world.apply(board.replica.reconcile_touched(ReconcileCause::Local).value().commands);
  };
  test::Board board(test::base_of(kTextBoard));
  board.commit(context({1}, {2}), {field(7, "transform", "x")}, set(7, "x", 1));
  board.clock->advance(1000);
  board.commit(context({2}, {3}), {field(7, "transform", "y")}, set(7, "y", 1));
  overwrite_y(board);
  // The y step wrote 1, but the document now holds 9, so there is nothing of the step left to take
  // back. It is still popped and returned as a commit, with an empty update and no commands.
  auto unchanged = board.replica.pop_history(true).value();
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->changed);
  EXPECT_TRUE(unchanged->update.empty());
  EXPECT_TRUE(unchanged->outcome.commands.empty());
  // The selection is still the one from before the y step, even though the document did not
  // change.
  EXPECT_EQ(unchanged->selection, std::vector<std::uint64_t>{2});
  // x is still 1, which shows that the undo did not go on to the older step by itself.
  EXPECT_EQ(field_of(unchanged->after, wire(7), "transform", "x"), Json(1));
  EXPECT_EQ(field_of(unchanged->after, wire(7), "transform", "y"), Json(9));
  EXPECT_TRUE(unchanged->can_undo);
  // A step that changed nothing is not placed on the redo stack.
  EXPECT_FALSE(unchanged->can_redo);

  // The second undo reaches the x step: x goes from 1 back to 0, while y keeps the untracked 9.
  auto commit = board.replica.pop_history(true).value();
  ASSERT_TRUE(commit);
  EXPECT_TRUE(commit->changed);
  EXPECT_EQ(commit->selection, std::vector<std::uint64_t>{1});
  EXPECT_EQ(field_of(commit->after, wire(7), "transform", "x"), Json(0));
  EXPECT_EQ(field_of(commit->after, wire(7), "transform", "y"), Json(9));
  EXPECT_FALSE(commit->can_undo);
  board.world.apply(commit->outcome.commands);
  expect_world_matches(board);
  // The redo has the step undone, not the one that changed nothing.
  auto redone = board.replica.pop_history(false).value();
  ASSERT_TRUE(redone);
  // {2} is the selection after the x step. Nothing remains to redo afterwards, because the y step
  // never reached that stack.
  EXPECT_EQ(redone->selection, std::vector<std::uint64_t>{2});
  EXPECT_FALSE(redone->can_redo);
}

// A key removed outright, with no alive flag left to read, must give one despawn and must also
// leave the replica's known entities.
TEST(AuthorityReconcile, DeletedKeyDespawnsOnce) {
  test::Board board(test::base_of(kTextBoard));
  auto& doc = board.replica.shadow().doc();
  {
    auto entities = doc.get_map(kEntitiesRoot).value();
    auto txn = doc.transact("varkel:local").value();
    entities.remove(txn, std::to_string(wire(8)));
  }
  const auto first = board.replica.reconcile_touched(ReconcileCause::Local).value();
  EXPECT_EQ(dump(world_command::list_to_json(first.commands)),
            R"([{"entity":)" + std::to_string(wire(8)) + R"(,"type":"despawn"}])");
  EXPECT_EQ(first.touched_entities, 1u);
  EXPECT_FALSE(board.replica.known().contains(wire(8)));
  // The first reconcile used up the record of touched entities, so a second one with no new writes
  // finds nothing to do.
  EXPECT_TRUE(board.replica.reconcile_touched(ReconcileCause::Local).value().commands.empty());
}

// A key that is no entity id cannot be reconciled by entity, so the whole document is projected
// once instead.
TEST(AuthorityReconcile, KeyThatNamesNoEntityRunsTheFullReconcile) {
  test::Board board(test::base_of(kTextBoard));
  const auto whole_before = board.replica.projection_counts().whole_document;
  auto& doc = board.replica.shadow().doc();
  {
    auto entities = doc.get_map(kEntitiesRoot).value();
    auto txn = doc.transact("varkel:local").value();
    // The bad key and a normal edit share one transaction. The edit of entity 9 must not be lost
    // when the touched entities are set aside for the full pass.
    entities.insert_map(txn, "abc");
    set(9, "x", 4)(txn, entities);
  }
  const auto outcome = board.replica.reconcile_touched(ReconcileCause::Local).value();
  // The full pass projects the three real entities and counts none as touched. Its single command
  // is for entity 9, as "abc" yields no entity and the other two are unchanged.
  EXPECT_EQ(outcome.projected_entities, 3u);
  EXPECT_EQ(outcome.touched_entities, 0u);
  EXPECT_EQ(outcome.commands.size(), 1u);
  EXPECT_EQ(board.replica.projection_counts().whole_document, whole_before + 1);
}

// Another user's malformed write makes an entity or component unreadable, not absent: the
// world keeps what it had until it can be read again.
TEST(AuthorityReconcile, UnreadableEntitiesAndComponentsStayInTheWorld) {
  const auto base = test::base_of(kTextBoard);
  test::Board board(base);
  test::Peer peer(base);
  const auto before = board.world.entities;
  const auto broken = board.remote(peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    // A string stands where a boolean belongs, so entity 7 cannot be read as alive or dead. In
    // entity 8 only the transform is spoiled, by a number as its mode, which tests the same rule
    // one level down.
    entities.get_map(txn, std::to_string(wire(7)))->set(txn, "alive", crdt::Any{"yes"});
    test::instance(txn, entities, wire(8), "transform").set(txn, "mode", crdt::Any{5});
  }));
  EXPECT_TRUE(broken.commands.empty());
  EXPECT_EQ(board.world.entities, before);
  // A full reconcile must also keep the unreadable parts. Comparing the document with the known
  // entities alone would make them look removed.
  const auto full = board.replica.reconcile_full(ReconcileCause::Load).value();
  EXPECT_TRUE(full.commands.empty());

  const auto mended = board.remote(peer.edit([](crdt::Transaction& txn, crdt::Map entities) {
    // Only entity 7 is mended, and entity 8 keeps its bad mode. So one command is expected,
    // carrying x as 3 and the y of 0 that was there all along.
    entities.get_map(txn, std::to_string(wire(7)))->set(txn, "alive", crdt::Any{true});
    set(7, "x", 3)(txn, entities);
  }));
  EXPECT_EQ(mended.commands.size(), 1u);
  EXPECT_EQ(board.world.entities.at(wire(7)).at("transform"), J(R"({"type": "transform", "x": 3, "y": 0})"));
}

// Guards the cost of a remote edit: one change among 200 entities must project one entity and not
// the whole document.
TEST(AuthorityReconcile, RemoteUpdateProjectsOnlyTheEntityItTouched) {
  test::Records many;
  for (std::uint32_t i = 1; i <= 200; ++i) many.push_back({wire(i), {J(R"({"type": "transform", "x": 0})")}});
  const auto base = test::base_of(many);
  test::Board board(base);
  test::Peer peer(base);
  // Counts are taken after the board is built, so the checks below measure only the work caused by
  // the update.
  const auto counts = board.replica.projection_counts();
  const auto outcome = board.remote(peer.edit(set(150, "x", 2)));
  EXPECT_EQ(outcome.touched_entities, 1u);
  // This number belongs to the full pass, so it is 0 here even though one entity was projected.
  // That projection shows in the entity count checked last.
  EXPECT_EQ(outcome.projected_entities, 0u);
  EXPECT_EQ(outcome.commands.size(), 1u);
  EXPECT_EQ(board.replica.projection_counts().whole_document, counts.whole_document);
  EXPECT_EQ(board.replica.projection_counts().entities, counts.entities + 1);
}

// Reads the version through a replica. A number stored as 2.0 or 7 is accepted, while a fraction,
// a negative number or a string is refused instead of being rounded or converted.
TEST(AuthorityReplica, SchemaVersionIsAWholeNonNegativeNumber) {
  struct Case {
    crdt::Any stored;
    std::optional<std::uint64_t> version;
  };
  const Case cases[] = {
      {crdt::Any{2.0}, 2}, {crdt::Any{7}, 7}, {crdt::Any{2.5}, std::nullopt},
      {crdt::Any{-1}, std::nullopt}, {crdt::Any{"2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    test::Board board(test::base_of({}, &c.stored));
    const auto version = board.replica.schema_version();
    if (c.version) {
      EXPECT_EQ(version.value(), *c.version);
    } else {
      ASSERT_FALSE(version);
      EXPECT_EQ(message(version.error()), "unexpected on-Doc shape: invalid schema_version");
    }
  }
  // A document without any version gives the same error as one with a bad version.
  test::Board without(test::base_of({}));
  EXPECT_EQ(message(without.replica.schema_version().error()), "unexpected on-Doc shape: invalid schema_version");
}

// A text session may be closed only by a caller that knows its current epoch. A successful close
// also ends the open history step, so later typing in the same group cannot merge into it.
TEST(AuthorityReplica, ClosingATextSessionNeedsItsEpochAndEndsTheStep) {
  test::Board board(test::base_of(kTextBoard));
  // The session is put in place directly, under id 3 and with epoch 4, so the test needs no text
  // editing to open it.
  board.replica.text().sessions[3] = text_authority::Session{"text.content", {}, std::nullopt, wire(7), 4, 0, 0};
  board.commit(context({}, {}, "text:3"), {component(7, "text.content")}, set(7, "x", 1));
  // Epoch 5 does not match 4, so the session stays and the step stays open. The next commit, 100
  // ms later and in the same group, still merges into it, leaving one step.
  board.replica.close_text_session(3, 5);
  EXPECT_TRUE(board.replica.text().sessions.contains(3));
  board.clock->advance(100);
  board.commit(context({}, {}, "text:3"), {component(7, "text.content")}, set(7, "x", 2));
  EXPECT_EQ(board.replica.history().undo_stack().size(), 1u);
  // The matching epoch removes the session. The third commit has the same group and the same 100
  // ms gap as the second, so only the close can explain why it starts a second step.
  board.replica.close_text_session(3, 4);
  EXPECT_FALSE(board.replica.text().sessions.contains(3));
  board.clock->advance(100);
  board.commit(context({}, {}, "text:3"), {component(7, "text.content")}, set(7, "x", 3));
  EXPECT_EQ(board.replica.history().undo_stack().size(), 2u);
}

}  // namespace
}  // namespace varkel_core::yrs_map
