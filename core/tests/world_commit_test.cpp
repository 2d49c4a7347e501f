/*
 * Checks how component edits become world commit actions. record_debounced_commit merges edits
 * into one pending entry per entity in the DebouncedComponentCommits resource,
 * flush_debounced_commits turns entries whose window has run out into actions, and
 * take_world_commit_payload empties those out. The flush gets its time as an argument, so the
 * fixture steps a manual clock through it and reads the result as "another frame is needed". With
 * a registry, the flush can replace the recorded after value by the component's current record, or
 * move a child's edit onto its parent.
 */
#include <varkel_core/world_commit.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/core.hpp>
#include "core_registry.hpp"

namespace varkel_core::world_commit {
namespace {

using component_registry::ComponentFactory;
using component_registry::ComponentResult;

Json J(const char* text) { return Json::parse(text); }

// A text record of a type without a factory: the flush commits it as recorded.
Json text(const char* s) { return Json{{"type", "test.text"}, {"text", s}}; }

// Builds the action a flush is expected to append. The after record comes first here, the reverse
// of record_debounced_commit's before, after order, so swapped arguments compile and only fail in
// the comparison.
Json action(EntityId entity, const Json& after, const Json& before) {
  const auto set = [entity](const Json& record) {
    return Json{{"component", record}, {"entity", entity.to_bits()}, {"type", "set_component"}};
  };
  return Json{{"forward", Json::array({set(after)})}, {"inverse", Json::array({set(before)})}};
}

// Dereferences without a null check, so call it only once a recorded edit has put the resource in
// the world.
const DebouncedComponentCommits& commits(const VoskWorld& world) {
  return *world.resource<DebouncedComponentCommits>();
}

// Taking the payload empties it, so a second call returns only the actions appended since the
// first. No payload reads as an empty list.
std::vector<Json> actions(VoskWorld& world) {
  auto payload = take_world_commit_payload(world);
  return payload ? (*payload)["actions"].get<std::vector<Json>>() : std::vector<Json>{};
}

TEST(RecordDebouncedCommit, ABurstKeepsTheFirstBeforeAndTheLastAfter) {
  VoskWorld world;
  const EntityId e{3, 1};
  record_debounced_commit(world, e, text("b1"), text("a1"));
  ASSERT_NE(world.resource<DebouncedComponentCommits>(), nullptr);
  EXPECT_EQ(commits(world).window_ms, 800.0);
  EXPECT_EQ(commits(world).pending.at(0).second.revision, 1u);

  record_debounced_commit(world, e, text("b2"), text("a2"));
  record_debounced_commit(world, e, text("b3"), text("a3"));
  ASSERT_EQ(commits(world).pending.size(), 1u);
  const PendingComponentCommit& entry = commits(world).pending[0].second;
  EXPECT_TRUE(varkel_base::json::strict_equal(entry.before, text("b1")));
  EXPECT_TRUE(varkel_base::json::strict_equal(entry.after, text("a3")));
  EXPECT_EQ(entry.revision, 3u);
  // Recording is given no time, so three records leave both fields at zero. Revision 3 against
  // seen revision 0 is the difference by which a later flush can tell that the entry changed.
  EXPECT_EQ(entry.seen_revision, 0u);
  EXPECT_EQ(entry.last_change_ms, 0.0);

  // Recording puts a zero window back to 800, even when the edit is for another entity.
  world.resource_mut<DebouncedComponentCommits>()->window_ms = 0;
  record_debounced_commit(world, EntityId{4, 1}, text("x"), text("y"));
  EXPECT_EQ(commits(world).window_ms, 800.0);
}

// Frames drawn on a simulated clock.
class DebouncedFlush : public ::testing::Test {
 protected:
  // True means that entries are still waiting and another frame has to be drawn; false means that
  // nothing is pending.
  bool frame(double at_ms) {
    clock.set(at_ms);
    return flush_debounced_commits(world, &registry, clock.now_ms());
  }
  // The flush right after the record is what dates the edit at at_ms. Without it the window would
  // start at whichever later frame first saw the new revision.
  void edit(EntityId entity, const char* before, const char* after, double at_ms) {
    record_debounced_commit(world, entity, text(before), text(after));
    frame(at_ms);
  }

  varkel_base::clock::ManualClock clock;
  VoskWorld world;
  ComponentRegistry registry = fixtures::core_registry();
  const EntityId e{3, 1};
};

TEST_F(DebouncedFlush, CommitsOnTheFirstFrameAWindowAfterTheLastEdit) {
  edit(e, "b1", "a1", 0);
  edit(e, "b2", "a2", 500);
  edit(e, "b3", "a3", 1000);
  // The last edit was seen at 1000, so the entry is due at 1000 + 800 = 1800. The frame at 1100
  // lies more than 800 after the first edit and still commits nothing.
  EXPECT_TRUE(frame(1100));
  EXPECT_TRUE(frame(1799.9));
  EXPECT_TRUE(actions(world).empty());

  EXPECT_FALSE(frame(1800));  // nothing left: no further frame needed
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(e, text("a3"), text("b1")))) << varkel_base::json::dump(taken[0]);
  EXPECT_TRUE(commits(world).pending.empty());
}

TEST_F(DebouncedFlush, EntitiesCommitIndependently) {
  const EntityId f{4, 1};
  edit(e, "e0", "e1", 0);
  edit(f, "f0", "f1", 500);
  EXPECT_TRUE(frame(800));  // f is still pending
  auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(e, text("e1"), text("e0"))));

  // f was seen at 500 and is due at 500 + 800 = 1300, whatever happened to e at 800. One
  // millisecond earlier it still asks for a frame.
  EXPECT_TRUE(frame(1299));
  EXPECT_FALSE(frame(1300));
  taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(f, text("f1"), text("f0"))));
}

TEST_F(DebouncedFlush, ANewRevisionRestartsTheWindow) {
  edit(e, "b1", "a1", 0);
  EXPECT_TRUE(frame(700));
  edit(e, "b2", "a2", 750);
  EXPECT_TRUE(frame(800));  // due by the first edit alone, but the window restarted at 750
  EXPECT_TRUE(frame(1549));
  EXPECT_FALSE(frame(1550));
  EXPECT_EQ(actions(world).size(), 1u);
}

TEST_F(DebouncedFlush, AnEditAfterTheCommitStartsANewEntry) {
  edit(e, "b1", "a1", 0);
  frame(800);
  EXPECT_EQ(actions(world).size(), 1u);
  // The first commit removed its entry, so this edit's own before is kept: the second inverse
  // leads back to a1 and not to b1. The new window ends at 900 + 800 = 1700.
  edit(e, "a1", "a2", 900);
  frame(1700);
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(e, text("a2"), text("a1"))));
}

TEST_F(DebouncedFlush, ANonPositiveWindowReadsAsThreeHundred) {
  edit(e, "b1", "a1", 0);
  // Set after the edit, because recording would turn the zero back into 800. The flush itself
  // leaves that alone and counts 300 from the edit at 0.
  world.resource_mut<DebouncedComponentCommits>()->window_ms = 0;
  EXPECT_TRUE(frame(299));
  EXPECT_FALSE(frame(300));
}

TEST_F(DebouncedFlush, TheForwardRecordIsTheComponentsCurrentSyncedRecord) {
  const EntityId box = world.spawn_empty();
  ASSERT_TRUE(registry.add_component(world, box, J(R"({"type": "bounds", "size": [4, 4]})")));
  // The after record carries a stale marker that must not reach the action: the flush reads the
  // component from the world again. The before record has no such source and is committed as
  // recorded.
  record_debounced_commit(world, box, J(R"({"type": "bounds", "min": [0, 0], "max": [1, 1]})"),
                          J(R"({"type": "bounds", "stale": true})"));
  frame(0);
  frame(800);
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  // The component was added with size 4 by 4, and its synced record spells that as corners around
  // the origin: 4 / 2 = 2 gives -2 to 2 on both axes.
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0]["forward"][0]["component"],
                                 J(R"({"max": [2.0, 2.0], "min": [-2.0, -2.0], "type": "bounds"})")))
      << varkel_base::json::dump(taken[0]);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0]["inverse"][0]["component"],
                                 J(R"({"type": "bounds", "min": [0, 0], "max": [1, 1]})")));
}

// A child entity whose edits are committed as edits of its parent's record.
struct ChildOf {
  EntityId parent;
};
// Supplies both halves of a link: which parent a child belongs to, and the parent's records to
// commit in place of the child's. Its type is test.cell while the edited records are test.text, so
// the link has to be found without going by the record's type.
class LinkedChildFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.cell"; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
  std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const override {
    const auto* link = world.get<ChildOf>(child);
    // An entity without ChildOf yields no parent, which tells the caller that this factory has no
    // link for it.
    return link ? std::optional(link->parent) : std::nullopt;
  }
  std::optional<std::pair<Json, Json>> linked_child_commit_values(VoskWorld&, EntityId, EntityId) const override {
    // The order is before, then after, the opposite of action().
    return std::pair{text("table before"), text("table after")};
  }
};

TEST_F(DebouncedFlush, ALinkedChildsEditIsCommittedOnItsParent) {
  registry.register_factory(std::make_unique<LinkedChildFactory>());
  const EntityId table = world.spawn_empty();
  const EntityId cell = world.spawn_empty();
  ASSERT_TRUE(world.insert(cell, ChildOf{table}));
  edit(cell, "cell before", "cell after", 0);
  frame(800);
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  // The child's own texts appear nowhere: both the entity and the two records are those of the
  // parent.
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(table, text("table after"), text("table before"))));
}

// Without a factory's link, the entity's Parent is the linked parent.
TEST_F(DebouncedFlush, AChildsParentIsItsLinkedParentWhenNoFactoryLinksIt) {
  // Answers for the pair but names no link of its own.
  struct ParentCommits final : ComponentFactory {
    std::string_view component_type() const override { return "test.frame"; }
    ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
    ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
    std::optional<std::pair<Json, Json>> linked_child_commit_values(VoskWorld&, EntityId, EntityId) const override {
      return std::pair{text("table before"), text("table after")};
    }
  };
  registry.register_factory(std::make_unique<ParentCommits>());
  const EntityId frame_entity = world.spawn_empty();
  const EntityId child = world.spawn_empty();
  ASSERT_TRUE(world.insert(child, components::Parent{frame_entity}));
  edit(child, "child before", "child after", 0);
  frame(800);
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(frame_entity, text("table after"), text("table before"))));
}

TEST_F(DebouncedFlush, DeferredActionsWrapTheCommitAndAreTakenOut) {
  DeferredEntityActions deferred;
  // The first list holds deferred forward actions, the second deferred inverse ones, both filed
  // under the entity whose commit they wait for.
  deferred.entries[e] = {{J(R"({"f": 1})")}, {J(R"({"i": 1})")}};
  world.insert_resource(std::move(deferred));
  edit(e, "b", "a", 0);
  frame(800);
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  const Json plain = action(e, text("a"), text("b"));
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0]["forward"], Json::array({J(R"({"f": 1})"), plain["forward"][0]})));
  // The inverse order mirrors the forward one: the deferred action runs first going forward, so it
  // is undone last.
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0]["inverse"], Json::array({plain["inverse"][0], J(R"({"i": 1})")})));
  EXPECT_TRUE(world.resource<DeferredEntityActions>()->entries.empty());
}

TEST_F(DebouncedFlush, AForcedFlushCommitsEveryPendingEntryAtOnce) {
  edit(e, "b", "a", 0);
  edit(EntityId{4, 1}, "c", "d", 10);
  // At 20 neither window is over, as they would end at 800 and 810, yet both entries commit. The
  // result is false because nothing stays pending.
  EXPECT_FALSE(flush_debounced_commits(world, &registry, 20, DebounceFlush::All));
  EXPECT_EQ(actions(world).size(), 2u);
}

TEST(DebouncedFlushWithoutRegistry, CommitsTheRecordsAsRecorded) {
  VoskWorld world;
  const EntityId child = world.spawn_empty();
  // The child has a Parent, but with a null registry no factory can supply the parent's records,
  // so the commit stays on the child.
  ASSERT_TRUE(world.insert(child, components::Parent{world.spawn_empty()}));
  record_debounced_commit(world, child, text("b"), text("a"));
  EXPECT_FALSE(flush_debounced_commits(world, nullptr, 0, DebounceFlush::All));
  const auto taken = actions(world);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(varkel_base::json::strict_equal(taken[0], action(child, text("a"), text("b"))));
}

TEST(PendingWorldCommit, ActionsComeOutOnceInAppendOrder) {
  VoskWorld world;
  // A world to which no action was ever appended gives no payload, rather than one with an empty
  // list.
  EXPECT_FALSE(take_world_commit_payload(world));
  append_world_commit_action(world, J(R"({"n": 1})"));
  append_world_commit_action(world, J(R"({"n": 2})"));
  auto payload = take_world_commit_payload(world);
  ASSERT_TRUE(payload);
  EXPECT_TRUE(varkel_base::json::strict_equal(*payload, J(R"({"actions": [{"n": 1}, {"n": 2}]})")));
  EXPECT_FALSE(take_world_commit_payload(world));  // emptied, not removed
  EXPECT_NE(world.resource<PendingWorldCommit>(), nullptr);
}

}  // namespace
}  // namespace varkel_core::world_commit
