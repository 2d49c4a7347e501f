#include <varkel_core/storage.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varkel_core::storage {
namespace {

struct Pos {
  float x = 0, y = 0;
};
struct Name {
  std::string text;
};
struct Owned {
  std::unique_ptr<int> value;
};

TEST(Storage, LifoReuseAndGenerationWrap) {
  Storage s;
  const EntityId a = s.alloc();
  const EntityId b = s.alloc();
  EXPECT_EQ(a, (EntityId{0, 1}));
  EXPECT_EQ(b, (EntityId{1, 1}));
  ASSERT_TRUE(s.free(a));
  ASSERT_TRUE(s.free(b));
  EXPECT_FALSE(s.free(b));
  EXPECT_FALSE(s.contains(b));
  EXPECT_EQ(s.alloc(), (EntityId{1, 2}));  // last freed, first reused
  EXPECT_EQ(s.alloc(), (EntityId{0, 2}));
  EXPECT_EQ(s.alloc(), (EntityId{2, 1}));

  // A generation at the top wraps to 1, never 0.
  ASSERT_FALSE(s.spawn_at(EntityId{5, 0xFFFFFFFF}));
  ASSERT_TRUE(s.free(EntityId{5, 0xFFFFFFFF}));
  EXPECT_EQ(s.alloc(), (EntityId{5, 1}));
}

TEST(Storage, SpawnAtEvictsTakesFromFreeListAndExtends) {
  Storage s;
  const EntityId a = s.alloc();
  s.insert(a, Name{"a"});
  // Another generation at a live index evicts the holder and drops its components.
  EXPECT_TRUE(s.spawn_at(EntityId{0, 7}));
  EXPECT_FALSE(s.contains(a));
  EXPECT_TRUE(s.contains(EntityId{0, 7}));
  EXPECT_EQ(s.get<Name>(EntityId{0, 7}), nullptr);

  // Beyond the table: skipped indices go on the free list.
  EXPECT_FALSE(s.spawn_at(EntityId{4, 3}));
  EXPECT_EQ(s.table_size(), 5u);
  // Taking one off the middle of the free list keeps the others' order.
  EXPECT_FALSE(s.spawn_at(EntityId{2, 1}));
  EXPECT_EQ(s.alloc(), (EntityId{3, 1}));
  EXPECT_EQ(s.alloc(), (EntityId{1, 1}));
  EXPECT_EQ(s.alloc(), (EntityId{5, 1}));
}

TEST(Storage, ReservationsAreLiveAndMaterialiseOnNextMutation) {
  Storage s;
  const EntityId a = s.alloc();
  s.free(a);  // index 0 at generation 2 on the free list
  const EntityId r1 = s.reserve();
  const EntityId r2 = s.reserve();
  EXPECT_EQ(r1, (EntityId{0, 2}));
  EXPECT_EQ(r2, (EntityId{1, 1}));
  EXPECT_TRUE(s.contains(r1));
  EXPECT_TRUE(s.contains(r2));
  EXPECT_FALSE(s.contains(EntityId{2, 1}));
  EXPECT_EQ(s.max_live_index(), 1u);
  s.insert(r2, Pos{1, 2});  // flushes first
  EXPECT_EQ(s.get<Pos>(r2)->y, 2.0f);
  EXPECT_EQ(s.alloc(), (EntityId{2, 1}));
}

TEST(Storage, MovesBetweenArchetypesKeepValues) {
  Storage s;
  std::vector<EntityId> ids;
  for (int i = 0; i < 50; ++i) {
    const EntityId id = s.alloc();
    s.insert(id, Pos{float(i), 0});
    s.insert(id, Name{std::to_string(i)});
    s.insert(id, Owned{std::make_unique<int>(i)});
    ids.push_back(id);
  }
  // Removing from the middle swaps the last row in; every value stays with its entity.
  for (int i = 0; i < 50; i += 3) {
    auto name = s.remove<Name>(ids[i]);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->text, std::to_string(i));
  }
  EXPECT_FALSE(s.remove<Name>(ids[0]).has_value());
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(s.get<Pos>(ids[i])->x, float(i));
    EXPECT_EQ(*s.get<Owned>(ids[i])->value, i);
    EXPECT_EQ(s.get<Name>(ids[i]) != nullptr, i % 3 != 0);
  }
  // Replacing in place does not move the entity.
  s.insert(ids[1], Pos{-1, -1});
  EXPECT_EQ(s.get<Pos>(ids[1])->x, -1.0f);

  int with_name = 0;
  s.each<Pos, Name>([&](EntityId id, Pos& pos, Name& name) {
    EXPECT_EQ(name.text, std::to_string(id.index));
    pos.y = 5;
    ++with_name;
  });
  EXPECT_EQ(with_name, 33);
  EXPECT_EQ(s.get<Pos>(ids[2])->y, 5.0f);
  EXPECT_EQ(s.get<Pos>(ids[3])->y, 0.0f);
}

TEST(Storage, SpawnWithWholeSet) {
  Storage s;
  const EntityId id = s.spawn_with(Pos{1, 2}, Name{"x"});
  EXPECT_EQ(s.get<Name>(id)->text, "x");
  EXPECT_EQ(s.get<Pos>(id)->x, 1.0f);
  EXPECT_TRUE(s.free(id));
  EXPECT_EQ(s.get<Name>(id), nullptr);
}

// One step adds what the entity lacks and replaces what it has; it lands in the same
// archetype as one insert after another, and the entity whose row it left keeps its values.
TEST(Storage, InsertAllAddsAndReplacesInOneMove) {
  Storage s;
  const EntityId a = s.alloc(), b = s.alloc(), c = s.alloc();
  for (const EntityId id : {a, b}) s.insert(id, Pos{float(id.index), 0});
  s.insert_all(a, Name{"a"}, Pos{7, 8}, Owned{std::make_unique<int>(3)});
  EXPECT_EQ(s.get<Pos>(a)->x, 7.0f);
  EXPECT_EQ(s.get<Name>(a)->text, "a");
  EXPECT_EQ(*s.get<Owned>(a)->value, 3);
  EXPECT_EQ(s.get<Pos>(b)->x, float(b.index));
  EXPECT_EQ(s.get<Name>(b), nullptr);
  s.insert(c, Owned{std::make_unique<int>(4)});
  s.insert(c, Pos{});
  s.insert(c, Name{"c"});
  std::vector<EntityId> visited;
  s.each<Pos, Name, Owned>([&](EntityId id, Pos&, Name&, Owned&) {
    visited.push_back(id);
    // Replacing only is allowed while the query runs.
    s.insert_all(id, Name{"seen"}, Pos{1, 1});
  });
  EXPECT_EQ(visited, (std::vector<EntityId>{a, c}));
  EXPECT_EQ(s.get<Name>(c)->text, "seen");

  // A reservation is placed and filled.
  const EntityId reserved = s.reserve();
  s.insert_all(reserved, Pos{2, 2}, Name{"r"});
  EXPECT_EQ(s.get<Name>(reserved)->text, "r");
}

// The same step taken by entities of other sets, or again, takes each to the set it ends with.
TEST(Storage, InsertAllOfOneListReachesEachEntitysOwnSet) {
  Storage s;
  const EntityId fresh = s.alloc(), owning = s.alloc(), placed = s.alloc(), again = s.alloc();
  s.insert(owning, Owned{std::make_unique<int>(5)});
  s.insert(placed, Pos{3, 3});
  for (const EntityId id : {fresh, owning, placed, again}) s.insert_all(id, Pos{float(id.index), 1}, Name{"n"});
  for (const EntityId id : {fresh, owning, placed, again}) {
    EXPECT_EQ(s.get<Pos>(id)->x, float(id.index));
    EXPECT_EQ(s.get<Name>(id)->text, "n");
  }
  EXPECT_EQ(*s.get<Owned>(owning)->value, 5);
  for (const EntityId id : {fresh, placed, again}) EXPECT_EQ(s.get<Owned>(id), nullptr);
  std::vector<EntityId> owned;
  s.each<Name, Owned>([&](EntityId id, Name&, Owned&) { owned.push_back(id); });
  EXPECT_EQ(owned, (std::vector<EntityId>{owning}));
  std::vector<EntityId> named;
  s.each<Pos, Name>([&](EntityId id, Pos&, Name&) { named.push_back(id); });
  EXPECT_EQ(named.size(), 4u);
}

}  // namespace
}  // namespace varkel_core::storage
