/*
 * Checks which entities go when one is despawned, and in what order. The plain cascade follows
 * group members and children; the registry variant also follows links declared by component
 * factories and cuts same-board links to whatever it removes. Orphan cleanup works the other way
 * round and looks for entities whose parent or group is already gone. Two traces make the order
 * and number of despawns visible: the world version, which rises by one for each successful
 * despawn, and the free list, which returns the last freed index first.
 */
#include <varkel_core/entity_utils.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>
#include "core_registry.hpp"

namespace varkel_core::entity_utils {
namespace {

using component_registry::ComponentResult;
using components::GroupMember;
using components::GroupMembers;
using components::OwnedGroupMember;
using components::Parent;
using components::entity_link::EntityLink;
using components::entity_link::SameBoardLinkIndex;
using varkel_base::json::Json;

// Entities a test element declares to go with it on despawn.
struct Linked {
  std::vector<EntityId> entities;
};

// Feeds Linked into the registry cascade. The tests insert Linked straight into the world, so
// adding and removing through the factory can do nothing and report success.
class LinkedFactory : public component_registry::ComponentFactory {
 public:
  std::string_view component_type() const override { return "test.linked"; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
  std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override {
    // The list is handed on as it stands, with duplicates, dead ids or the entity itself;
    // filtering is the collector's part. An entity without Linked adds nothing.
    const auto* l = world.get<Linked>(entity);
    return l != nullptr ? l->entities : std::vector<EntityId>{};
  }
};

ComponentRegistry registry_with_links() {
  ComponentRegistry registry = fixtures::core_registry();
  registry.register_factory(std::make_unique<LinkedFactory>());
  return registry;
}

// The order in which entities were despawned, read back from the free list: the last
// freed index is reused first.
std::vector<std::uint32_t> freed_indices_last_first(VoskWorld& world, std::size_t n) {
  std::vector<std::uint32_t> out;
  // Each call takes slots from the world, so make it after the other checks on that world, with n
  // equal to the number of entities just despawned. A larger n would go on to indices that the
  // despawns did not free.
  for (std::size_t i = 0; i < n; ++i) out.push_back(world.spawn_empty().index);
  return out;
}

// Turns an expected despawn order into what the free list returns: for {g, c, p} the indices of p,
// c, g. Only indices are compared, because a reused slot comes back with another generation.
std::vector<std::uint32_t> reversed_indices(const std::vector<EntityId>& ids) {
  std::vector<std::uint32_t> out;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) out.push_back(it->index);
  return out;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not the
// test that called it.
void set_parent(VoskWorld& w, EntityId child, EntityId parent) { ASSERT_TRUE(w.insert(child, Parent{parent})); }

TEST(DespawnChildren, OnlyTheDirectChildren) {
  VoskWorld w;
  const EntityId p = w.spawn_empty(), c = w.spawn_empty(), g = w.spawn_empty(), other = w.spawn_empty();
  set_parent(w, c, p);
  set_parent(w, g, c);
  // g names c as its parent, not p, so it is outside the reach of this call.
  despawn_children(w, p);
  EXPECT_TRUE(w.contains(p));
  EXPECT_FALSE(w.contains(c));
  EXPECT_TRUE(w.contains(g));  // its Parent names a despawned entity now
  EXPECT_TRUE(w.contains(other));

  // cleanup: G goes in the first pass, the second pass finds nothing.
  cleanup_orphan_children(w);
  EXPECT_FALSE(w.contains(g));
  // p has no Parent component, so cleanup does not count it as an orphan.
  EXPECT_TRUE(w.contains(p));
}

TEST(DespawnWithChildren, GrandchildThenChildThenParent) {
  VoskWorld w;
  const EntityId p = w.spawn_empty(), c = w.spawn_empty(), g = w.spawn_empty();
  set_parent(w, c, p);
  set_parent(w, g, c);
  despawn_with_children(w, p);
  EXPECT_FALSE(w.contains(p) || w.contains(c) || w.contains(g));
  EXPECT_EQ(freed_indices_last_first(w, 3), reversed_indices({g, c, p}));
}

TEST(DespawnWithChildren, MembersFirstThenChildrenEachFullyBeforeTheNext) {
  VoskWorld w;
  const EntityId g = w.spawn_empty(), m1 = w.spawn_empty(), m1c = w.spawn_empty(), m2 = w.spawn_empty(),
                 k1 = w.spawn_empty(), k1c = w.spawn_empty(), k2 = w.spawn_empty();
  ASSERT_TRUE(w.insert(g, GroupMembers{{m1, m2}}));
  set_parent(w, m1c, m1);
  // Another archetype for m1c, so that its despawn does not reorder the rows that the
  // query for g's children visits (query order is storage order at the time of the query).
  ASSERT_TRUE(w.insert(m1c, OwnedGroupMember{}));
  set_parent(w, k1, g);
  set_parent(w, k1c, k1);
  set_parent(w, k2, g);
  despawn_with_children(w, g);
  // m1 waits for its child m1c and m2 has nothing below it. Then k1c goes before k1, k2 follows,
  // and g comes last because an entity goes after everything reached from it.
  EXPECT_EQ(freed_indices_last_first(w, 7), reversed_indices({m1c, m1, m2, k1c, k1, k2, g}));
}

TEST(DespawnWithChildren, CyclesEndAndEachEntityGoesOnce) {
  VoskWorld w;
  // A group listing itself, and two entities that are each other's parent.
  const EntityId g = w.spawn_empty(), a = w.spawn_empty(), b = w.spawn_empty(), m = w.spawn_empty();
  // g is already visited when its own list names it, so both entries are skipped. m goes first. a
  // leads to its child b, whose child is a again and is skipped, so b goes before a. g closes the
  // order: m, b, a, g.
  ASSERT_TRUE(w.insert(g, GroupMembers{{g, m, g, a}}));
  set_parent(w, a, b);
  set_parent(w, b, a);
  const auto version = w.version();
  despawn_with_children(w, g);
  EXPECT_FALSE(w.contains(g) || w.contains(a) || w.contains(b) || w.contains(m));
  EXPECT_EQ(w.version(), version + 4);  // four despawns, none repeated
  EXPECT_EQ(freed_indices_last_first(w, 4), reversed_indices({m, b, a, g}));
}

TEST(DespawnWithChildren, VeryDeepChainDoesNotExhaustTheStack) {
  VoskWorld w;
  // A walk with one nested call per level would need 50000 frames here. Both the collecting walk
  // and the plain cascade are run on this chain.
  constexpr int kDepth = 50000;
  const EntityId root = w.spawn_empty();
  EntityId previous = root;
  for (int i = 0; i < kDepth; ++i) {
    const EntityId next = w.spawn_empty();
    set_parent(w, next, previous);
    previous = next;
  }
  std::vector<EntityId> targets;
  const ComponentRegistry registry = fixtures::core_registry();
  collect_despawn_targets_with_registry(w, registry, root, targets);
  ASSERT_EQ(targets.size(), static_cast<std::size_t>(kDepth) + 1);
  // Each entity of the chain has one child at most, so the deepest one is finished first and the
  // root last.
  EXPECT_EQ(targets.front(), previous);
  EXPECT_EQ(targets.back(), root);
  despawn_with_children(w, root);
  EXPECT_FALSE(w.contains(root));
  EXPECT_FALSE(w.contains(previous));
}

TEST(CollectTargets, PostOrderStartingEntityLast) {
  VoskWorld w;
  const ComponentRegistry registry = registry_with_links();
  const EntityId g = w.spawn_empty(), m1 = w.spawn_empty(), c1 = w.spawn_empty(), m2 = w.spawn_empty(),
                 x = w.spawn_empty(), k = w.spawn_empty(), l2 = w.spawn_empty(), l1 = w.spawn_empty(),
                 gone = w.spawn_empty();
  ASSERT_TRUE(w.insert(g, GroupMembers{{m1, m2}}));
  ASSERT_TRUE(w.insert(m1, GroupMember{g}));  // reached as a member first, not again
  set_parent(w, c1, m1);
  ASSERT_TRUE(w.insert(x, GroupMember{g}));  // a member the list does not name
  set_parent(w, k, g);
  // Despawned before it is put into Linked, so that the list holds a dead id.
  ASSERT_TRUE(w.despawn(gone));
  // Linked ids: sorted ascending, the entity itself and dead ids left out.
  ASSERT_TRUE(w.insert(g, Linked{{l1, g, gone, l2, l1}}));
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(w, registry, g, targets);
  // Sorted in the test as well, so that the expectation follows the order of EntityId and not the
  // order of the list or of spawning.
  std::vector<EntityId> linked = {l1, l2};
  std::sort(linked.begin(), linked.end());
  // Members named by the list come first, m1 after its child c1. Then comes x, found through its
  // GroupMember alone, then the child k, then the linked ids, and g at the end. m1 also carries
  // GroupMember, but it was visited through the list and is not added again.
  EXPECT_EQ(targets, (std::vector<EntityId>{c1, m1, m2, x, k, linked[0], linked[1], g}));

  const auto version = w.version();
  despawn_with_registry(w, registry, g);
  // One step per target, so none was despawned twice.
  EXPECT_EQ(w.version(), version + targets.size());
  for (const EntityId t : targets) EXPECT_FALSE(w.contains(t));
  EXPECT_EQ(freed_indices_last_first(w, targets.size()), reversed_indices(targets));
}

TEST(CollectTargets, SelfMembershipDespawnsTheGroupOnce) {
  VoskWorld w;
  const ComponentRegistry registry = fixtures::core_registry();
  // g is reachable from itself in three ways: its own member list, its GroupMember and its Parent.
  // It must still appear once.
  const EntityId g = w.spawn_empty();
  ASSERT_TRUE(w.insert(g, GroupMembers{{g}}));
  ASSERT_TRUE(w.insert(g, GroupMember{g}));
  set_parent(w, g, g);
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(w, registry, g, targets);
  EXPECT_EQ(targets, std::vector<EntityId>{g});
  const auto version = w.version();
  despawn_with_registry(w, registry, g);
  EXPECT_FALSE(w.contains(g));
  EXPECT_EQ(w.version(), version + 1);
}

TEST(CollectTargets, MutualLinksDespawnBothOnce) {
  VoskWorld w;
  const ComponentRegistry registry = registry_with_links();
  const EntityId a = w.spawn_empty(), b = w.spawn_empty();
  ASSERT_TRUE(w.insert(a, Linked{{b}}));
  ASSERT_TRUE(w.insert(b, Linked{{a}}));
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(w, registry, a, targets);
  // The entity the walk starts from comes last. b's link back to a is dropped because a is already
  // visited; starting from b gives the mirror image.
  EXPECT_EQ(targets, (std::vector<EntityId>{b, a}));
  targets.clear();
  collect_despawn_targets_with_registry(w, registry, b, targets);
  EXPECT_EQ(targets, (std::vector<EntityId>{a, b}));
  const auto version = w.version();
  despawn_with_registry(w, registry, b);
  EXPECT_FALSE(w.contains(a) || w.contains(b));
  EXPECT_EQ(w.version(), version + 2);
}

TEST(CollectTargets, CyclicParentChainEnds) {
  VoskWorld w;
  const ComponentRegistry registry = fixtures::core_registry();
  const EntityId a = w.spawn_empty(), b = w.spawn_empty(), c = w.spawn_empty();
  set_parent(w, a, c);
  set_parent(w, b, a);
  set_parent(w, c, b);
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(w, registry, a, targets);
  // From a the walk goes to its child b and on to c, whose child is a again. The walk stops there
  // and the list fills from the deepest entity upward.
  EXPECT_EQ(targets, (std::vector<EntityId>{c, b, a}));
  cleanup_orphan_children(w);  // every parent is live: nothing to do
  EXPECT_TRUE(w.contains(a) && w.contains(b) && w.contains(c));
  despawn_with_registry(w, registry, a);
  EXPECT_FALSE(w.contains(a) || w.contains(b) || w.contains(c));

  // The plain cascade ends on a cycle too: each of x and y is the other's parent.
  const EntityId x = w.spawn_empty(), y = w.spawn_empty();
  set_parent(w, x, y);
  set_parent(w, y, x);
  const auto version = w.version();
  despawn_with_children(w, x);
  EXPECT_FALSE(w.contains(x) || w.contains(y));
  EXPECT_EQ(w.version(), version + 2);
}

TEST(CollectTargets, DeadStartStillCollectsWhatNamesIt) {
  VoskWorld w;
  const ComponentRegistry registry = fixtures::core_registry();
  const EntityId p = w.spawn_empty(), c = w.spawn_empty(), gc = w.spawn_empty(), m = w.spawn_empty();
  set_parent(w, c, p);
  set_parent(w, gc, c);
  ASSERT_TRUE(w.insert(m, GroupMember{p}));
  ASSERT_TRUE(w.despawn(p));
  std::vector<EntityId> targets;
  collect_despawn_targets_with_registry(w, registry, p, targets);
  // The walk asks who names p, which works without p being alive. m comes before c because members
  // precede children, gc goes before its parent c, and the dead start is still listed last.
  EXPECT_EQ(targets, (std::vector<EntityId>{m, gc, c, p}));
  const auto version = w.version();
  despawn_with_registry(w, registry, p);
  EXPECT_FALSE(w.contains(c) || w.contains(gc) || w.contains(m));
  EXPECT_EQ(w.version(), version + 3);  // p's own despawn fails silently and changes nothing
}

TEST(DespawnWithRegistry, CutsSameBoardLinksToTargets) {
  VoskWorld w;
  const ComponentRegistry registry = fixtures::core_registry();
  const EntityId s = w.spawn_empty(), t = w.spawn_empty(), tc = w.spawn_empty(), s2 = w.spawn_empty(),
                 other = w.spawn_empty();
  set_parent(w, tc, t);
  ASSERT_TRUE(w.insert(s, EntityLink{"/board/b1?entity_id=1"}));
  ASSERT_TRUE(w.insert(s2, EntityLink{"x"}));
  ASSERT_TRUE(w.insert(other, EntityLink{"y"}));
  // Filled by hand, and there is no LinkBoardContext in this world. The addresses x and y name no
  // entity, so the index alone tells which links lead to a target.
  SameBoardLinkIndex index;
  index.upsert(s, t);
  index.upsert(s2, tc);
  index.upsert(t, other);  // the target's own outgoing link
  index.upsert(other, s);
  w.insert_resource(std::move(index));
  // Clears the marks left by the set-up, so that the changes checked below come from the despawn.
  w.dirty.clear();

  despawn_with_registry(w, registry, t);
  EXPECT_EQ(w.get<EntityLink>(s), nullptr);
  // s2 links to tc, not to t. Its link is cut because tc is a child of t and so belongs to the
  // same set of targets.
  EXPECT_EQ(w.get<EntityLink>(s2), nullptr);
  EXPECT_NE(w.get<EntityLink>(other), nullptr);
  EXPECT_TRUE(w.dirty.is_component_changed<EntityLink>(s));
  EXPECT_TRUE(w.dirty.is_component_changed<EntityLink>(s2));
  const auto* after = w.resource<SameBoardLinkIndex>();
  EXPECT_FALSE(after->sources.contains(s));
  EXPECT_FALSE(after->sources.contains(s2));
  EXPECT_FALSE(after->sources.contains(t));
  EXPECT_FALSE(after->targets.contains(t));
  EXPECT_FALSE(after->targets.contains(tc));
  // t was the one source listed under other. Dropping t's outgoing link empties that set, and the
  // key goes with it.
  EXPECT_FALSE(after->targets.contains(other));
  EXPECT_TRUE(after->sources.contains(other));  // other -> s stays
  EXPECT_TRUE(after->targets.at(s).contains(other));
}

TEST(DespawnWithRegistry, CutsALinkWhoseTargetArrivedInALaterBatch) {
  VoskWorld w;
  const ComponentRegistry registry = fixtures::core_registry();
  w.insert_resource(components::entity_link::LinkBoardContext{"https://boards.example", "b1"});
  const std::uint64_t synced = (std::uint64_t{1} << 52) + 40;
  const EntityId s = w.spawn_empty();
  ASSERT_TRUE(w.insert(s, EntityLink{"/board/b1?entity_id=" + std::to_string(synced)}));
  components::entity_link::refresh_same_board_link_index_for_entity(w, s);
  EXPECT_FALSE(w.resource<SameBoardLinkIndex>()->sources.contains(s));  // nothing to point at yet

  const EntityId t = w.materialize_synced(entity::SyncedId{synced});  // the target's batch
  // The test makes no second refresh after t appears. The link had no target when it was indexed
  // and must still be cut here.
  despawn_with_registry(w, registry, t);
  EXPECT_EQ(w.get<EntityLink>(s), nullptr);
  EXPECT_TRUE(w.resource<SameBoardLinkIndex>()->waiting.empty());
}

// The plain cascade takes no registry and leaves both the component and the index entry in place,
// even though the entry now names a dead entity. Code that needs the links cut has to call
// despawn_with_registry.
TEST(DespawnWithChildren, LeavesSameBoardLinksAlone) {
  VoskWorld w;
  const EntityId s = w.spawn_empty(), t = w.spawn_empty();
  ASSERT_TRUE(w.insert(s, EntityLink{"u"}));
  SameBoardLinkIndex index;
  index.upsert(s, t);
  w.insert_resource(std::move(index));
  despawn_with_children(w, t);
  EXPECT_NE(w.get<EntityLink>(s), nullptr);
  EXPECT_TRUE(w.resource<SameBoardLinkIndex>()->sources.contains(s));
}

TEST(CleanupOrphans, OneLevelPerPassUntilNoneIsLeft) {
  VoskWorld w;
  const EntityId root = w.spawn_empty(), c = w.spawn_empty(), gc = w.spawn_empty(), ggc = w.spawn_empty();
  set_parent(w, c, root);
  set_parent(w, gc, c);
  set_parent(w, ggc, gc);
  // An owned member of a child: goes once its group (the child) is gone.
  const EntityId owned = w.spawn_empty(), unowned = w.spawn_empty(), both = w.spawn_empty();
  ASSERT_TRUE(w.insert(owned, GroupMember{c}));
  ASSERT_TRUE(w.insert(owned, OwnedGroupMember{}));
  ASSERT_TRUE(w.insert(unowned, GroupMember{c}));
  // Found by both queries in one pass: despawned once, the second despawn fails quietly.
  set_parent(w, both, root);
  ASSERT_TRUE(w.insert(both, GroupMember{root}));
  ASSERT_TRUE(w.insert(both, OwnedGroupMember{}));
  ASSERT_TRUE(w.despawn(root));
  // Read after root is gone, so that root's own despawn is not counted.
  const auto version = w.version();
  cleanup_orphan_children(w);
  EXPECT_FALSE(w.contains(c) || w.contains(gc) || w.contains(ggc) || w.contains(owned) || w.contains(both));
  EXPECT_TRUE(w.contains(unowned));  // without OwnedGroupMember it stays
  // Passes: {c, both}, {gc, owned}, {ggc}, then an empty pass; both's second despawn
  // changes nothing.
  EXPECT_EQ(w.version(), version + 5);
}

// A pass without orphans must leave the world version as it was, so calling cleanup with nothing
// to do does not look like a change.
TEST(CleanupOrphans, NothingToDo) {
  VoskWorld w;
  const EntityId p = w.spawn_empty(), c = w.spawn_empty();
  set_parent(w, c, p);
  const auto version = w.version();
  cleanup_orphan_children(w);
  EXPECT_EQ(w.version(), version);
  EXPECT_TRUE(w.contains(c));
}

}  // namespace
}  // namespace varkel_core::entity_utils
