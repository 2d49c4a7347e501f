#include <varkel_core/dirty.hpp>

#include <gtest/gtest.h>

#include <varkel_core/world.hpp>

namespace varkel_core::dirty {
namespace {

struct Transform {
  float x = 0;
};
struct ZIndex {
  int z = 0;
};

using component_type::key_of;

TEST(DirtyTracker, EmptinessAndClear) {
  DirtyTracker t;
  EXPECT_TRUE(t.is_empty());
  t.mark_created(EntityId{1, 1});
  EXPECT_FALSE(t.is_empty());
  t.clear();
  EXPECT_TRUE(t.is_empty());
  t.all_changed = true;
  EXPECT_FALSE(t.is_empty());
}

TEST(DirtyTracker, UnindexedCountsForEveryType) {
  world::VoskWorld w;
  const EntityId spawned = w.spawn(Transform{});
  const EntityId plain = w.spawn_empty();
  w.put(plain, Transform{1});
  EXPECT_TRUE(w.dirty.entities_for_components({}).contains(spawned));
  EXPECT_TRUE(w.dirty.is_component_changed<ZIndex>(spawned));
  EXPECT_TRUE(w.dirty.entities_for_components({key_of<Transform>()}).contains(plain));
  EXPECT_FALSE(w.dirty.entities_for_components({key_of<ZIndex>()}).contains(plain));

  // all_changed answers is_component_changed, but not entities_for_components.
  w.dirty.all_changed = true;
  EXPECT_TRUE(w.dirty.is_component_changed<ZIndex>(plain));
  EXPECT_EQ(w.dirty.entities_for_components({key_of<ZIndex>()}).size(), 1u);  // only the unindexed

  w.dirty.clear();
  EXPECT_FALSE(w.dirty.changed_by_type.contains(key_of<Transform>()));
  EXPECT_TRUE(w.dirty.entities_for_components({key_of<Transform>()}).empty());
}

TEST(DirtyTracker, DespawnForgetsUnlessMarkedAgain) {
  world::VoskWorld w;
  const EntityId e = w.spawn_empty();
  w.put(e, Transform{});
  (void)w.despawn(e);
  EXPECT_TRUE(w.dirty.despawned.contains(e));
  EXPECT_FALSE(w.dirty.changed.contains(e));
  EXPECT_FALSE(w.dirty.created.contains(e));
  EXPECT_FALSE(w.dirty.entities_for_components({key_of<Transform>()}).contains(e));

  // A stale id marked again is in despawned and changed at once.
  w.dirty.mark_component_changed<Transform>(e);
  EXPECT_TRUE(w.dirty.despawned.contains(e));
  EXPECT_TRUE(w.dirty.changed.contains(e));
}

// A batch insert marks every type it wrote, moves the version once, and refuses a missing
// entity without a change.
TEST(DirtyTracker, InsertAllMarksEveryType) {
  world::VoskWorld w;
  const EntityId e = w.spawn_empty();
  w.put(e, Transform{1});
  w.dirty.clear();
  const auto version = w.version();
  ASSERT_TRUE(w.insert_all(e, Transform{2}, ZIndex{3}));
  EXPECT_EQ(w.version(), version + 1);
  EXPECT_EQ(w.get<Transform>(e)->x, 2.0f);
  EXPECT_EQ(w.get<ZIndex>(e)->z, 3);
  EXPECT_TRUE(w.dirty.entities_for_components({key_of<Transform>()}).contains(e));
  EXPECT_TRUE(w.dirty.entities_for_components({key_of<ZIndex>()}).contains(e));
  (void)w.despawn(e);
  EXPECT_EQ(w.insert_all(e, ZIndex{}).error(), world::WorldError::entity_not_found(e));
}

// The count of marks moves with every recorded change, a marked write through get_mut
// included (the version does not see it), and survives the clear at a frame's end.
TEST(DirtyTracker, MarksCountEveryRecordedChangeAcrossClears) {
  world::VoskWorld w;
  const EntityId e = w.spawn(Transform{});
  const auto after_spawn = w.dirty.marks();
  EXPECT_GT(after_spawn, 0u);
  w.dirty.clear();
  EXPECT_EQ(w.dirty.marks(), after_spawn);

  const auto version = w.version();
  w.get_mut<Transform>(e)->x = 4;
  EXPECT_EQ(w.dirty.marks(), after_spawn);  // unmarked: nobody follows it
  w.dirty.mark_component_changed<Transform>(e);
  EXPECT_EQ(w.version(), version);
  EXPECT_EQ(w.dirty.marks(), after_spawn + 1);

  w.put(e, ZIndex{});
  EXPECT_EQ(w.dirty.marks(), after_spawn + 2);
  (void)w.despawn(e);
  EXPECT_EQ(w.dirty.marks(), after_spawn + 3);
  w.dirty.clear();
  EXPECT_EQ(w.dirty.marks(), after_spawn + 3);
}

TEST(DirtyTracker, ClearKeepsCapacity) {
  DirtyTracker t;
  for (std::uint32_t i = 0; i < 1000; ++i) t.mark_component_changed<Transform>(EntityId{i, 1});
  const auto buckets = t.changed.bucket_count();
  t.clear();
  EXPECT_TRUE(t.changed.empty());
  EXPECT_EQ(t.changed.bucket_count(), buckets);
}

}  // namespace
}  // namespace varkel_core::dirty
