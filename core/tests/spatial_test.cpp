#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <varkel_core/spatial/level_grid.hpp>
#include <varkel_core/spatial/index.hpp>

namespace varkel_core::spatial {
namespace {

using components::BoundingBox;
using entity::EntityId;

BoundingBox box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

std::vector<EntityId> sorted(std::vector<EntityId> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(SpatialIndex, ReplaceRemoveTouchingAndSwappedCorners) {
  index::SpatialIndex idx;
  const EntityId a{1, 1}, b{2, 1};
  EXPECT_TRUE(idx.query_aabb(-1e9f, -1e9f, 1e9f, 1e9f).empty());

  idx.insert(a, box(0, 0, 10, 10));
  idx.insert(a, box(100, 100, 110, 110));  // replaces the first box
  EXPECT_TRUE(idx.query_aabb(1, 1, 2, 2).empty());
  EXPECT_EQ(idx.query_aabb(105, 105, 106, 106), std::vector<EntityId>{a});

  idx.insert(b, box(20, 0, 30, 10));
  // Touching along an edge counts; corners in either order give the same answer.
  EXPECT_EQ(idx.query_aabb(30, 5, 40, 6), std::vector<EntityId>{b});
  EXPECT_EQ(idx.query_aabb(40, 6, 30, 5), std::vector<EntityId>{b});
  EXPECT_EQ(sorted(idx.query_aabb(0, 0, 200, 200)), (std::vector<EntityId>{a, b}));

  idx.remove(b);
  idx.remove(EntityId{9, 9});  // never inserted
  EXPECT_TRUE(idx.query_aabb(20, 0, 30, 10).empty());
  EXPECT_EQ(idx.size(), 1u);

  // A NaN box never enters the tree.
  idx.insert(a, box(NAN, 0, 1, 1));
  EXPECT_EQ(idx.size(), 0u);
  EXPECT_TRUE(idx.query_aabb(-1e9f, -1e9f, 1e9f, 1e9f).empty());
}

// A packed index answers as one built by inserting the same boxes in turn, also after it
// is edited further.
TEST(SpatialIndex, PackedAgreesWithInsertedOneByOne) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-500.0f, 500.0f);
  std::vector<std::pair<EntityId, BoundingBox>> boxes;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const float x = coord(rng), y = coord(rng);
    boxes.emplace_back(EntityId{i % 350, 1}, box(x, y, x - 30.0f, y + 20.0f));  // 50 named twice, corners swapped
  }
  boxes.emplace_back(EntityId{999, 1}, box(NAN, 0, 1, 1));
  index::SpatialIndex packed, inserted;
  packed.insert(EntityId{777, 1}, box(0, 0, 1, 1));  // replaced by the assignment
  packed.assign(boxes);
  for (const auto& [entity, b] : boxes) inserted.insert(entity, b);
  ASSERT_EQ(packed.size(), inserted.size());
  for (int edit = 0; edit < 2; ++edit) {
    for (int q = 0; q < 200; ++q) {
      const float x = coord(rng), y = coord(rng);
      EXPECT_EQ(sorted(packed.query_aabb(x, y, x + 60.0f, y + 60.0f)),
                sorted(inserted.query_aabb(x, y, x + 60.0f, y + 60.0f)));
    }
    for (std::uint32_t i = 0; i < 350; i += 3) {
      packed.remove(EntityId{i, 1});
      inserted.remove(EntityId{i, 1});
    }
  }
}

TEST(LevelGrid, HighestLevelStrictOverlap) {
  level_grid::MaxLevelGrid grid;
  grid.clear(4);
  EXPECT_EQ(grid.highest_overlapping_level(box(0, 0, 1, 1)), 0u);
  grid.insert(box(0, 0, 10, 10), 1);
  grid.insert(box(5, 5, 15, 15), 3);
  EXPECT_EQ(grid.highest_overlapping_level(box(6, 6, 8, 8)), 3u);
  EXPECT_EQ(grid.highest_overlapping_level(box(1, 1, 2, 2)), 1u);
  // Sharing only an edge or a corner is no overlap.
  EXPECT_EQ(grid.highest_overlapping_level(box(15, 0, 20, 15)), 0u);
  EXPECT_EQ(grid.highest_overlapping_level(box(-5, -5, 0, 0)), 0u);
  // An inverted box overlaps, by the same test, only boxes reaching across it.
  grid.insert(box(40, 0, 30, 10), 7);
  EXPECT_EQ(grid.highest_overlapping_level(box(25, 2, 45, 3)), 7u);
  EXPECT_EQ(grid.highest_overlapping_level(box(32, 2, 38, 3)), 0u);
  grid.clear(4);
  EXPECT_EQ(grid.highest_overlapping_level(box(6, 6, 8, 8)), 0u);
}

TEST(LevelGrid, AgreesWithALinearScan) {
  // Boxes from points to many cells wide, inverted, huge and unbounded ones, and probes from
  // inside the grid to far beyond it; the cell size must not change any answer.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-200, 1000), ext(0, 80), wide(0, 3000);
  std::uniform_int_distribution<std::uint32_t> lvl(1, 50);
  std::uniform_int_distribution<int> kind(0, 19);
  auto random_box = [&] {
    const float x = pos(rng), y = pos(rng);
    switch (kind(rng)) {
      case 0: return box(x, y, x + wide(rng), y + ext(rng));
      case 1: return box(x, y, x, y + ext(rng));      // no width
      case 2: return box(x + ext(rng), y, x, y + 5);  // inverted
      case 3: return box(-INFINITY, y, x, y + ext(rng));
      case 4: return box(x, y, NAN, y + 1);
      case 5: return box(-3e38f, y, 3e38f, y + ext(rng));
      default: return box(x, y, x + ext(rng), y + ext(rng));
    }
  };
  std::vector<std::pair<BoundingBox, std::uint32_t>> stored;
  for (int i = 0; i < 500; ++i) stored.emplace_back(random_box(), lvl(rng));
  std::vector<BoundingBox> probes;
  for (int q = 0; q < 300; ++q) probes.push_back(random_box());
  probes.push_back(box(-1e30f, -1e30f, 1e30f, 1e30f));
  probes.push_back(box(5e6f, 5e6f, 5e6f + 10, 5e6f + 10));

  for (const float cell : {0.0f, 7.0f, 40.0f, 5000.0f}) {
    level_grid::MaxLevelGrid grid;
    grid.clear(cell);
    for (const auto& [b, level] : stored) grid.insert(b, level);
    for (std::size_t q = 0; q < probes.size(); ++q) {
      std::uint32_t expected = 0;
      for (const auto& [b, level] : stored) {
        if (level_grid::overlaps(b, probes[q])) expected = std::max(expected, level);
      }
      ASSERT_EQ(grid.highest_overlapping_level(probes[q]), expected) << "cell " << cell << ", probe " << q;
    }
  }
}

}  // namespace
}  // namespace varkel_core::spatial
