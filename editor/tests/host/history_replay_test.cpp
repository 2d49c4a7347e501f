/*
 * Drives undo, redo and direct history replay on a host and compares the world, the two stacks and
 * the world_commit event that goes out. spawned and resize change the world through tool
 * responses, and a flush turns what is queued into one history entry. undo and redo move an entry
 * from one stack to the other and send a commit of their own, which commit() reads from the
 * collected events. Events of earlier flushes must be cleared before the replay under test, or
 * that count of one fails. Elements are followed by wire id across a despawn, since the local id
 * is gone by then.
 */
#include <varkel_editor/host/history_replay.hpp>

#include <gtest/gtest.h>

#include <limits>

#include <varkel_core/yrs_map/mutation.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

namespace world_command = varkel_core::world_command;
namespace mutation = varkel_core::yrs_map::mutation;
using history_action::HistoryAction;
using history_action::HistoryEntry;
using history_replay::Direction;
using varkel_core::entity::SyncedId;
using varkel_core::tools::SpawnRequest;


class HistoryReplayTest : public BoardFixture, public ::testing::Test {
 protected:
  HistoryReplayTest() { host->commits.wire_ids.set_id_ordinal(0); }

  // A w x h element spawned by a tool, committed and flushed; it has a wire id.
  EntityId spawned(float w, float h) {
    ToolResponse response;
    SpawnRequest request;
    request.components = {bounds_record(w, h)};
    // Selecting the new element puts it last in the selection, which is where the return below
    // finds its id.
    request.select = true;
    response.spawn_requests.push_back(std::move(request));
    host->handle_tool_response(std::move(response));
    host->flush_ui_events();
    // Drops the spawn's own world_commit, so that commit() counts only what the test does next.
    events.clear();
    return host->preview().selection.back();
  }
  // A tool's edit of the element's bounds, queued and not flushed.
  void resize(EntityId e, float w, float h) {
    // The world changes at once, the history only at the flush. Two calls before one flush
    // therefore end up as two actions of a single entry.
    ToolResponse response;
    response.commands = {{world_command::SetComponent{e, bounds_record(w, h)}}};
    host->handle_tool_response(std::move(response));
  }
  // Dereferences the lookup unchecked: the element must be alive and have a wire id, so tests that
  // despawn it read the id first.
  std::uint64_t wire(EntityId e) const { return host->world.synced_of(e)->value; }
  // Looks the element up afresh by wire id, so it still works after an undo and redo have
  // respawned it. Empty when the id is unknown or the element has no bounds.
  std::optional<BoundingBox> box(std::uint64_t wire_id) const {
    const auto local = host->world.lookup_synced(SyncedId{wire_id});
    const auto* stored = local ? host->world.get<BoundingBox>(*local) : nullptr;
    return stored ? std::optional(*stored) : std::nullopt;
  }
  // The one commit delivered since the events were last cleared.
  Json commit() const {
    // EXPECT and not ASSERT, as the function returns a value. With no commit it hands back a null
    // Json, so the test fails on its comparisons and does not read from an empty list.
    const auto commits = named("world_commit");
    EXPECT_EQ(commits.size(), 1u);
    return commits.empty() ? Json() : *commits.front()->payload;
  }
  const event_hub::History& history() const { return host->commits.history; }
};

TEST_F(HistoryReplayTest, UndoOfASpawnDespawnsReportsTheExchangedListsAndRedoBringsItBack) {
  const EntityId e = spawned(10, 20);
  const std::uint64_t id = wire(e);
  // Taken as JSON before the undo, which removes the entry from this stack. The spawn is the
  // newest entry and has one action.
  const Json recorded = history_action::to_wire_json(history().undo_stack.back().front());

  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.contains(e));
  EXPECT_TRUE(host->preview().selection.empty());
  const Json undone = commit();
  // An undo reports the action the way it was applied: the old inverse is now the forward list and
  // the other way round.
  EXPECT_EQ(undone["actions"], Json::array({Json{{"forward", recorded["inverse"]}, {"inverse", recorded["forward"]}}}));
  // The receiver learns of it as of any despawn.
  EXPECT_EQ(undone["ops"], Json::array({Json{{"entity", id}, {"op", "delete"}}}));
  // The replay's own flush records nothing: the entry only moved.
  EXPECT_TRUE(history().undo_stack.empty());
  EXPECT_EQ(history().redo_stack.size(), 1u);

  events.clear();
  ASSERT_TRUE(host->redo());
  // The respawned element answers to the same wire id and has its bounds of 10 x 20 back.
  EXPECT_EQ(box(id), (BoundingBox{{0, 0}, {10, 20}}));
  EXPECT_EQ(commit()["actions"], Json::array({recorded}));
  EXPECT_EQ(history().undo_stack.size(), 1u);
  EXPECT_TRUE(history().redo_stack.empty());
}

// The box goes 10, 20, 30 and the undo walks back 30, 20, 10. Undoing the first action first would
// leave the box at 20.
TEST_F(HistoryReplayTest, AnEntryOfTwoActionsUndoesTheSecondFirst) {
  const EntityId e = spawned(10, 10);
  resize(e, 20, 20);
  resize(e, 30, 30);
  host->flush_ui_events();
  ASSERT_EQ(history().undo_stack.back().size(), 2u);
  events.clear();

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(box(wire(e)), (BoundingBox{{0, 0}, {10, 10}}));
  const Json actions = commit()["actions"];
  ASSERT_EQ(actions.size(), 2u);
  // The reported actions stand in the order they were applied, so the second resize, undone to 20,
  // comes first.
  EXPECT_EQ(actions[0]["forward"][0]["component"], bounds_record(20, 20));
  EXPECT_EQ(actions[1]["forward"][0]["component"], bounds_record(10, 10));
}

TEST_F(HistoryReplayTest, RecordedMutationsReplayInPlaceOfTheCommandsAndTravelAsOps) {
  const EntityId e = spawned(10, 10);
  // Commands of the history name wire ids.
  const EntityId by_wire = *EntityId::from_bits(wire(e));
  const SyncedId s{wire(e)};
  // The sizes differ on purpose: 5 is the forward value, 1 the inverse command and 7 the inverse
  // mutation. A box of 7 after the undo can only come from the recorded mutation.
  HistoryAction action;
  action.forward.push_back({world_command::SetComponent{by_wire, bounds_record(5, 5)}});
  action.inverse.push_back({world_command::SetComponent{by_wire, bounds_record(1, 1)}});
  action.ops = std::vector<mutation::YrsMutation>{{mutation::SetField{s, "bounds", "max", Json::array({5.0, 5.0})}}};
  action.inverse_ops =
      std::vector<mutation::YrsMutation>{{mutation::SetField{s, "bounds", "max", Json::array({7.0, 7.0})}}};

  // The handmade entry goes straight to the replay and need not lie on a stack.
  ASSERT_TRUE(host->replay_history(HistoryEntry{action}, Direction::Undo));
  EXPECT_EQ(box(s.value), (BoundingBox{{0, 0}, {7, 7}}));
  const Json undone = commit();
  EXPECT_EQ(undone["actions"], Json::array({Json{{"forward", world_command::list_to_json(action.inverse)},
                                                 {"inverse", world_command::list_to_json(action.forward)}}}));
  // The inverse mutations go out as they were recorded, while the actions above still show the
  // commands.
  EXPECT_EQ(undone["ops"], mutation::list_to_json(*action.inverse_ops));
}

TEST_F(HistoryReplayTest, CreatedEntitiesSpawnFirstWithEveryRecordSetOnThem) {
  const EntityId e = spawned(10, 10);
  const SyncedId existing{wire(e)};
  // An id that no element has yet. The cast comes before the shift because shifting a 32-bit int
  // by 32 is undefined.
  const SyncedId created{(std::uint64_t{1} << 32) + 500};
  HistoryAction action;
  // The change to the existing element stands before the Create, and the new one's bounds arrive
  // as max and min in separate mutations. Both have to end in one BoundingBox, with a Transform
  // beside it.
  action.ops = std::vector<mutation::YrsMutation>{
      {mutation::SetField{existing, "bounds", "max", Json::array({9.0, 9.0})}},
      {mutation::Create{created}},
      {mutation::SetField{created, "bounds", "max", Json::array({4.0, 4.0})}},
      {mutation::SetField{created, "bounds", "min", Json::array({0.0, 0.0})}},
      {mutation::SetField{created, "transform", "position", Json::array({1.0, 2.0})}},
  };

  ASSERT_TRUE(host->replay_history(HistoryEntry{action}, Direction::Redo));
  EXPECT_EQ(box(existing.value), (BoundingBox{{0, 0}, {9, 9}}));
  // Stops the test here if the element is missing, since the next line dereferences the lookup of
  // the same id.
  ASSERT_EQ(box(created.value), (BoundingBox{{0, 0}, {4, 4}}));
  const auto local = *host->world.lookup_synced(created);
  EXPECT_EQ(host->world.get<Transform>(local)->position, (varkel_core::Vec2{1, 2}));
  // The mutations are reported in the order given, whatever order they were applied in.
  EXPECT_EQ(commit()["ops"], mutation::list_to_json(*action.ops));
}

TEST_F(HistoryReplayTest, AnEntryThatAppliesNothingStaysWhereItWasAndReportsNothing) {
  // An entry without actions, so the undo finds nothing to apply, returns false and must not move
  // it to the redo stack.
  host->commits.history.undo_stack.emplace_back();
  EXPECT_FALSE(host->undo());
  EXPECT_EQ(history().undo_stack.size(), 1u);
  EXPECT_TRUE(history().redo_stack.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(HistoryReplayTest, ARedoMayTakeTheStackPastItsLimitUntilTheNextFlushTrimsIt) {
  const EntityId e = spawned(10, 10);
  resize(e, 20, 20);
  host->flush_ui_events();
  // A copy, because assign below replaces the stack's elements and may not take its value from one
  // of them.
  const HistoryEntry real = history().undo_stack.back();
  auto& stacks = host->commits.history;
  stacks.undo_stack.assign(event_hub::kMaxUndoEntries, real);
  stacks.redo_stack.assign(2, real);

  ASSERT_TRUE(host->redo());
  ASSERT_TRUE(host->redo());
  // Each redo pushes its entry back without trimming, so two of them on a full stack leave it two
  // over the limit.
  EXPECT_EQ(stacks.undo_stack.size(), event_hub::kMaxUndoEntries + 2);

  // This edit adds a further entry at the flush, and the trim then takes the stack down to the
  // limit exactly.
  resize(e, 30, 30);
  host->flush_ui_events();
  EXPECT_EQ(stacks.undo_stack.size(), event_hub::kMaxUndoEntries);
}

// Fault mended: an action whose commands could not be read applied nothing, yet went out
// again as if replayed. An action that cannot be read now never enters the history.
TEST_F(HistoryReplayTest, UnreadableActionsAreNeitherRecordedNorReplayed) {
  const EntityId e = spawned(10, 10);
  const Json unreadable{{"forward", "not a list"}, {"inverse", Json::array()}};
  // Reports actions as a tool would, through a world_commit event of its own, and leaves no events
  // behind.
  const auto commit_event = [&](Json actions) {
    ToolResponse response;
    response.events.push_back(UIEvent{"world_commit", Json{{"actions", std::move(actions)}}});
    host->handle_tool_response(std::move(response));
    host->flush_ui_events();
    events.clear();
  };
  commit_event(Json::array({unreadable}));
  EXPECT_EQ(history().undo_stack.size(), 1u);  // the spawn alone

  // Moves the box to 20 directly, so that the undo has something to restore. At 10 the final check
  // would hold even if nothing were applied.
  host->world.put(e, BoundingBox{{0, 0}, {20, 20}});
  commit_event(Json::array({unreadable, Json{{"forward", {{{"type", "set_component"}, {"entity", e.to_bits()},
                                                            {"component", bounds_record(20, 20)}}}},
                                             {"inverse", {{{"type", "set_component"}, {"entity", e.to_bits()},
                                                           {"component", bounds_record(10, 10)}}}}}}));
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(box(wire(e)), (BoundingBox{{0, 0}, {10, 10}}));
  // Of the two actions sent together, only the readable one was kept in the entry and replayed.
  EXPECT_EQ(commit()["actions"].size(), 1u);
}

TEST_F(HistoryReplayTest, CanonicalStepsCarryTheirIntentAndRestoreTheSelection) {
  // The hub's counter starts at the largest 64-bit value, and both passes below expect the same
  // id, so it must not wrap to 0.
  host->commits.event_hub = event_hub::EventHub("c0", std::numeric_limits<std::uint64_t>::max());
  const std::vector<Json> actions{Json{{"forward", Json::array()}, {"inverse", Json::array()}}};
  const std::vector<mutation::YrsMutation> ops{{mutation::Delete{SyncedId{(std::uint64_t{1} << 32) + 3}}}};
  for (int i = 0; i < 2; ++i) {  // the counter stays at its largest value
    const UIEvent event = host->canonical_history_event(actions, ops, "undo");
    EXPECT_EQ(event.name, "world_commit");
    EXPECT_EQ(*event.payload, (Json{{"actions", actions},
                                    {"client_event_id", "c0:18446744073709551615"},
                                    {"intent", "undo"},
                                    {"ops", {{{"entity", (std::uint64_t{1} << 32) + 3}, {"op", "delete"}}}}}));
  }
  host->flush_ui_events();
  EXPECT_TRUE(events.empty());  // returned, never queued

  const EntityId a = spawned(10, 10);
  const EntityId b = spawned(10, 10);
  // The middle id belongs to no element and is skipped. The others keep the order of the list, b
  // before a, although a was spawned first.
  host->restore_canonical_selection(std::vector<std::uint64_t>{wire(b), 99'000'000'000, wire(a)});
  EXPECT_EQ(host->preview().selection, (std::vector<EntityId>{b, a}));
}

}  // namespace
}  // namespace varkel_editor::host::testing
