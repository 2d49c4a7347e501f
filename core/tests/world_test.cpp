/*
 * Pins down the contract of VoskWorld: entity ids and their generations, components, queries,
 * resources, and the mapping between synced ids and local entities. Two observers run through the
 * tests, the version counter, which moves with successful changes, and the dirty tracker, which
 * notes what was created or changed. Spawning also marks the tracker, so tests clear it after
 * their setup and before the step they check. Failing calls must leave both untouched.
 */
#include <varkel_core/world.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varkel_core::world {
namespace {

// The defaulted comparison lets tests check whole values at once; the coordinates used are small
// whole numbers, which floats hold exactly.
struct Pos {
  float x = 0, y = 0;
  bool operator==(const Pos&) const = default;
};
struct Tag {};

// Bit 52 lies above the low 32 bits that hold an id's index, so kTwo52 + 500 has the index part
// 500.
constexpr std::uint64_t kTwo52 = std::uint64_t{1} << 52;

TEST(WorldErrors, TextForm) {
  EXPECT_EQ(to_string(WorldError::entity_not_found(EntityId{7, 2})), "EntityNotFound(Entity(7v2))");
  EXPECT_EQ(to_string(WorldError{WorldError::Kind::ComponentNotFound, {}, "Transform"}),
            "ComponentNotFound(\"Transform\")");
}

TEST(World, FailingOperationsReportWhatIsMissingAndLeaveVersion) {
  VoskWorld w;
  const EntityId e = w.spawn_empty();
  ASSERT_TRUE(w.despawn(e).has_value());
  // Read after the successful despawn, so that any movement from here on comes from a failing
  // call.
  const auto v = w.version();

  auto again = w.despawn(e);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), WorldError::entity_not_found(e));
  EXPECT_EQ(w.insert(e, Pos{1, 2}).error(), WorldError::entity_not_found(e));
  // A gone entity is reported as such even for an operation that needs a component;
  // ComponentNotFound is kept for live entities.
  EXPECT_EQ(w.remove<Pos>(e).error(), WorldError::entity_not_found(e));
  EXPECT_EQ(w.patch<Pos>(e, [](Pos&) {}).error(), WorldError::entity_not_found(e));
  EXPECT_EQ(w.get<Pos>(e), nullptr);
  EXPECT_EQ(w.get_mut<Pos>(e), nullptr);
  EXPECT_EQ(w.version(), v);

  // Removing a type the live entity lacks: ComponentNotFound naming the type, and neither
  // the version nor any tracker set changes.
  const EntityId live = w.spawn_empty();
  w.dirty.clear();
  const auto before = w.version();
  const auto missing = w.remove<Pos>(live);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, WorldError::Kind::ComponentNotFound);
  EXPECT_EQ(missing.error().entity, live);
  EXPECT_NE(to_string(missing.error()).find("Pos"), std::string::npos) << to_string(missing.error());
  EXPECT_EQ(w.patch<Pos>(live, [](Pos&) {}).error().kind, WorldError::Kind::ComponentNotFound);
  // The index lies just past the largest gap accepted beyond the few slots in use here.
  EXPECT_EQ(w.spawn_empty_at(EntityId{static_cast<std::uint32_t>(kMaxSpawnGap) + 5, 1}).error().kind,
            WorldError::Kind::IndexTooFar);
  EXPECT_EQ(w.version(), before);
  EXPECT_TRUE(w.dirty.is_empty());

  // What does change moves it once.
  ASSERT_TRUE(w.insert(live, Pos{1, 2}).has_value());
  ASSERT_TRUE(w.remove<Pos>(live).has_value());
  EXPECT_EQ(w.version(), before + 2);
}

TEST(World, DoubleInsertMarksOnceAndGrowsVersionByTwo) {
  VoskWorld w;
  const EntityId e = w.spawn_empty();
  w.dirty.clear();
  const auto v = w.version();
  ASSERT_TRUE(w.insert(e, Pos{1, 1}).has_value());
  // Inserting an equal value still counts as a change, since values are not compared: the version
  // moves twice, while the tracker lists the entity once.
  ASSERT_TRUE(w.insert(e, Pos{1, 1}).has_value());
  EXPECT_EQ(w.version(), v + 2);
  const auto changed = w.dirty.entities_for_components({component_type::key_of<Pos>()});
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed.contains(e));

  // get_mut neither counts nor marks.
  w.dirty.clear();
  // A write through this pointer goes unnoticed by code that relies on the tracker. Use patch, or
  // mark the component by hand, when others must see the change.
  w.get_mut<Pos>(e)->x = 9;
  EXPECT_EQ(w.version(), v + 2);
  EXPECT_TRUE(w.dirty.is_empty());
  EXPECT_EQ(*w.get<Pos>(e), (Pos{9, 1}));
  // The removed value is handed back, including the unmarked write, and the removal itself marks
  // the component as changed.
  EXPECT_EQ(w.remove<Pos>(e).value(), (Pos{9, 1}));
  EXPECT_TRUE(w.dirty.is_component_changed<Pos>(e));
}

TEST(World, PutPlacesAndMarksAsInsertDoes) {
  VoskWorld w;
  const EntityId e = w.spawn_empty();
  w.dirty.clear();
  const auto v = w.version();
  w.put(e, Pos{1, 2});
  // Two components placed by one put_all move the version once, so put and put_all together add 1
  // + 1 = 2.
  w.put_all(e, Pos{3, 4}, Tag{});
  EXPECT_EQ(*w.get<Pos>(e), (Pos{3, 4}));
  EXPECT_NE(w.get<Tag>(e), nullptr);
  EXPECT_TRUE(w.dirty.is_component_changed<Pos>(e));
  EXPECT_TRUE(w.dirty.is_component_changed<Tag>(e));
  EXPECT_EQ(w.version(), v + 2);
}

TEST(WorldDeathTest, PutOnAGoneEntityIsAProgrammingError) {
  VoskWorld w;
  const EntityId e = w.spawn_empty();
  ASSERT_TRUE(w.despawn(e).has_value());
  const auto v = w.version();
  // Where assertions are off the call is a discarded insert: nothing changes.
  EXPECT_DEBUG_DEATH(w.put(e, Pos{1, 2}), "not alive");
  EXPECT_DEBUG_DEATH(w.put_all(e, Pos{1, 2}, Tag{}), "not alive");
  // With assertions on, the calls above die in a child process and this world never sees them.
  // With assertions off they run right here, and these checks prove that they did nothing.
  EXPECT_EQ(w.version(), v);
  EXPECT_FALSE(w.contains(e));
}

TEST(World, PatchEditsInPlaceAndMarksChanged) {
  VoskWorld w;
  const EntityId e = w.spawn(Pos{1, 1});
  w.dirty.clear();
  const auto v = w.version();
  ASSERT_TRUE(w.patch<Pos>(e, [](Pos& p) { p.x = 5; }).has_value());
  EXPECT_EQ(*w.get<Pos>(e), (Pos{5, 1}));
  EXPECT_TRUE(w.dirty.is_component_changed<Pos>(e));
  EXPECT_EQ(w.version(), v + 1);

  // Absence is an error, and nothing is marked.
  w.dirty.clear();
  const EntityId bare = w.spawn_empty();
  // Cleared again because spawning the bare entity marked the tracker, which would hide whether
  // the failing patch did.
  w.dirty.clear();
  // Shared by both failing patches, on a live entity without the component and on a gone one:
  // neither may run the callback.
  bool called = false;
  const auto missing = w.patch<Pos>(bare, [&](Pos&) { called = true; });
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, WorldError::Kind::ComponentNotFound);
  EXPECT_EQ(missing.error().entity, bare);
  EXPECT_NE(to_string(missing.error()).find("Pos"), std::string::npos) << to_string(missing.error());
  ASSERT_TRUE(w.despawn(bare).has_value());
  w.dirty.clear();
  EXPECT_EQ(w.patch<Pos>(bare, [&](Pos&) { called = true; }).error(), WorldError::entity_not_found(bare));
  EXPECT_FALSE(called);
  EXPECT_TRUE(w.dirty.is_empty());
}

TEST(World, QueriesMayPatchAndReplaceValuesInPlace) {
  VoskWorld w;
  const EntityId a = w.spawn(Pos{1, 0}, Tag{});
  const EntityId b = w.spawn(Pos{2, 0}, Tag{});
  w.dirty.clear();
  // Each entity already has a Pos, so insert only replaces the value and the set of components
  // stays the same, which is allowed during a query. For a, x goes from 1 to 1 * 10 = 10, then
  // patch sets y to 1.
  w.each<Pos, Tag>([&](EntityId e, Pos& p, Tag&) {
    ASSERT_TRUE(w.insert(e, Pos{p.x * 10, 0}).has_value());
    ASSERT_TRUE(w.patch<Pos>(e, [](Pos& q) { q.y = 1; }).has_value());
  });
  EXPECT_EQ(*w.get<Pos>(a), (Pos{10, 1}));
  EXPECT_EQ(*w.get<Pos>(b), (Pos{20, 1}));
  EXPECT_TRUE(w.dirty.is_component_changed<Pos>(a));
  EXPECT_TRUE(w.dirty.is_component_changed<Pos>(b));
}

TEST(World, ConstQueriesReadWithoutPlacingReservations) {
  VoskWorld w;
  const EntityId a = w.spawn(Pos{1, 0}, Tag{});
  const EntityId tag_only = w.spawn(Tag{});
  const EntityId reserved = w.reserve_entity();
  const VoskWorld& view = w;
  std::vector<EntityId> seen;
  view.each<Pos>([&](EntityId e, const Pos& p) {
    seen.push_back(e);
    EXPECT_EQ(p, (Pos{1, 0}));
  });
  EXPECT_EQ(seen, (std::vector<EntityId>{a}));
  seen.clear();
  // A query without component types visits every placed entity, here a and tag_only. The reserved
  // one is not placed yet, and a const world cannot place it.
  view.each<>([&](EntityId e) { seen.push_back(e); });
  EXPECT_EQ(seen.size(), 2u);
  // A mutable query places the reservation first.
  seen.clear();
  w.each<>([&](EntityId e) { seen.push_back(e); });
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), reserved), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), tag_only), seen.end());
}

TEST(WorldDeathTest, AddingAComponentInsideAQueryIsAProgrammingError) {
  VoskWorld w;
  w.spawn(Pos{1, 0});
  // The entity has no Tag, so this insert would change its set of components, unlike replacing a
  // value it already has. The check is not limited to builds with assertions.
  EXPECT_DEATH(w.each<Pos>([&](EntityId e, Pos&) { (void)w.insert(e, Tag{}); }),
               "structural change while a query holds access");
}

TEST(World, GenerationReuseAndSpawnAtEviction) {
  VoskWorld w;
  for (int i = 0; i < 5; ++i) w.spawn_empty();
  const EntityId five = w.spawn_empty();
  ASSERT_EQ(five, (EntityId{5, 1}));
  (void)w.despawn(five);
  // The freed index 5 is used again with the next generation, so the old id 5v1 does not match the
  // new entity.
  EXPECT_EQ(w.spawn_empty(), (EntityId{5, 2}));

  // Evicting a live holder of another generation drops its components unreported.
  ASSERT_TRUE(w.insert(EntityId{5, 2}, Tag{}).has_value());
  w.dirty.clear();
  ASSERT_TRUE(w.spawn_empty_at(EntityId{5, 9}).has_value());
  EXPECT_FALSE(w.contains(EntityId{5, 2}));
  EXPECT_EQ(w.get<Tag>(EntityId{5, 9}), nullptr);
  EXPECT_TRUE(w.dirty.despawned.empty());
  EXPECT_TRUE(w.dirty.created.contains(EntityId{5, 9}));
}

TEST(World, SpawnAtFarPastTheTableIsRefused) {
  VoskWorld w;
  const EntityId far{0xFFFFFFF0, 1};
  auto refused = w.spawn_empty_at(far);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(to_string(refused.error()), "IndexTooFar(Entity(4294967280v1))");
  EXPECT_FALSE(w.contains(far));
  // A gap of 1000 from an empty table is accepted, so indexes need not be contiguous.
  EXPECT_TRUE(w.spawn_empty_at(EntityId{1000, 1}).has_value());
}

TEST(World, SyncedIdsMaterializePlaceholdersAndDespawn) {
  VoskWorld w;
  const SyncedId s{kTwo52 + 500};
  const EntityId e = w.materialize_synced(s);
  EXPECT_EQ(w.materialize_synced(s), e);
  EXPECT_EQ(w.version(), 1u);  // spawned once

  // A placeholder filled later keeps the entity.
  const SyncedId p{kTwo52 + 7};
  // A placeholder gives a synced id its local entity early, so that others can refer to it. It
  // counts as materialized only after materialize_synced or bind_synced.
  const EntityId pe = w.placeholder_for_synced(p);
  EXPECT_FALSE(w.is_synced_materialized(pe));
  EXPECT_EQ(w.placeholder_for_synced(p), pe);
  EXPECT_EQ(w.materialize_synced(p), pe);
  EXPECT_TRUE(w.is_synced_materialized(pe));

  // Despawn ends the synced-to-local entry but keeps local-to-synced.
  (void)w.despawn(e);
  EXPECT_FALSE(w.lookup_synced(s).has_value());
  EXPECT_EQ(w.synced_of(e), s);
  // With the synced-to-local entry gone, the same synced id gets a fresh entity. Both the old and
  // the new entity then answer with s, so synced_of is not one to one.
  const EntityId e2 = w.materialize_synced(s);
  EXPECT_NE(e2, e);
  EXPECT_EQ(w.synced_of(e), s);
  EXPECT_EQ(w.synced_of(e2), s);

  // bind_synced ends a placeholder state too.
  const EntityId q = w.placeholder_for_synced(SyncedId{kTwo52 + 8});
  w.bind_synced(q, SyncedId{kTwo52 + 8});
  EXPECT_TRUE(w.is_synced_materialized(q));
}

TEST(World, MintWireIds) {
  VoskWorld w;
  EXPECT_EQ(w.mint_wire_id()->to_bits(), kTwo52 + 1);
  EXPECT_EQ(w.mint_wire_id()->to_bits(), kTwo52 + 2);

  VoskWorld synced;
  synced.materialize_synced(SyncedId{kTwo52 + 500});
  // Minting continues above the highest synced index seen: 500 gives 501.
  EXPECT_EQ(synced.mint_wire_id()->index, 501u);
}

TEST(World, MintAfterAPeerTookTheTopIndexStaysIn32Bits) {
  VoskWorld w;
  // Counting on from this index would carry into the generation bits, so minting has to look for a
  // free index lower down. Here 0 and 1 are live local indexes, which leaves 2.
  w.materialize_synced(SyncedId{kTwo52 + 0xFFFFFFFF});  // local entity index 0
  w.materialize_synced(SyncedId{kTwo52 + 1});           // local entity index 1
  auto minted = w.mint_wire_id();
  ASSERT_TRUE(minted.has_value());
  EXPECT_EQ(minted->generation, kMintedGeneration);
  EXPECT_EQ(minted->index, 2u);  // neither a live index nor a synced index part
  // Below 2^53 a double still holds every whole number exactly.
  EXPECT_LT(minted->to_bits(), std::uint64_t{1} << 53);
}

TEST(World, MintsInARowAfterTheTopIndexAreDistinct) {
  VoskWorld w;
  w.materialize_synced(SyncedId{kTwo52 + 0xFFFFFFFF});  // local entity index 0
  std::vector<std::uint32_t> indexes;
  for (int i = 0; i < 4; ++i) {
    auto minted = w.mint_wire_id();
    ASSERT_TRUE(minted.has_value());
    indexes.push_back(minted->index);
  }
  // Index 0 is live, so the search starts giving ids at 1. A minted index counts as taken although
  // no entity was spawned for it; otherwise every call would return 1.
  EXPECT_EQ(indexes, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST(World, ReservedIdsAreLiveWithoutChangingVersion) {
  VoskWorld w;
  const EntityId r = w.reserve_entity();
  EXPECT_TRUE(w.contains(r));
  EXPECT_EQ(w.version(), 0u);
  // A reserved id can be used at once, without a query or a spawn having placed it first.
  EXPECT_TRUE(w.insert(r, Pos{}).has_value());
}

TEST(World, ResourcesAreTyped) {
  VoskWorld w;
  EXPECT_EQ(w.resource<Pos>(), nullptr);
  w.insert_resource(Pos{1, 2});
  w.resource_mut<Pos>()->x = 3;
  EXPECT_EQ(*w.resource<Pos>(), (Pos{3, 2}));
  EXPECT_EQ(w.resource<std::string>(), nullptr);
  w.remove_resource<Pos>();
  EXPECT_EQ(w.resource<Pos>(), nullptr);
  // Inserting, editing and removing resources never moved the version, which counts entity changes
  // only.
  EXPECT_EQ(w.version(), 0u);
}

TEST(World, SpawnWithComponentsIsUnindexed) {
  VoskWorld w;
  const EntityId e = w.spawn(Pos{1, 2}, Tag{});
  EXPECT_TRUE(w.dirty.created_unindexed.contains(e));
  // The tracker does not know which components such an entity was spawned with, so it answers yes
  // even for a type the entity lacks. Readers must check that the component is really there.
  EXPECT_TRUE(w.dirty.is_component_changed<std::string>(e));
  EXPECT_EQ(w.get<Pos>(e)->y, 2.0f);
}

}  // namespace
}  // namespace varkel_core::world
