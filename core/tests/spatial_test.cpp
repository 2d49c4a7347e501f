#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "spatial/bounds_tree.hpp"
#include "spatial/index.hpp"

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

TEST(BoundsTree, HighestLevelStrictOverlap) {
  bounds_tree::MaxLevelBoundsTree tree;
  EXPECT_EQ(tree.highest_overlapping_level(box(0, 0, 1, 1)), 0u);
  tree.insert(box(0, 0, 10, 10), 1);
  tree.insert(box(5, 5, 15, 15), 3);
  EXPECT_EQ(tree.highest_overlapping_level(box(6, 6, 8, 8)), 3u);
  EXPECT_EQ(tree.highest_overlapping_level(box(1, 1, 2, 2)), 1u);
  // Sharing only an edge or a corner is no overlap.
  EXPECT_EQ(tree.highest_overlapping_level(box(15, 0, 20, 15)), 0u);
  EXPECT_EQ(tree.highest_overlapping_level(box(-5, -5, 0, 0)), 0u);
  tree.clear();
  EXPECT_EQ(tree.highest_overlapping_level(box(6, 6, 8, 8)), 0u);
}

TEST(BoundsTree, AgreesWithALinearScan) {
  // Enough boxes to fill nodes and split them; the answers must not depend on the shape.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), ext(1, 80);
  std::uniform_int_distribution<std::uint32_t> lvl(1, 50);
  std::vector<std::pair<BoundingBox, std::uint32_t>> stored;
  bounds_tree::MaxLevelBoundsTree tree;
  for (int i = 0; i < 500; ++i) {
    const float x = pos(rng), y = pos(rng);
    const BoundingBox b = box(x, y, x + ext(rng), y + ext(rng));
    const std::uint32_t level = lvl(rng);
    stored.emplace_back(b, level);
    tree.insert(b, level);
  }
  for (int q = 0; q < 300; ++q) {
    const float x = pos(rng), y = pos(rng);
    const BoundingBox probe = box(x, y, x + ext(rng), y + ext(rng));
    std::uint32_t expected = 0;
    for (const auto& [b, level] : stored) {
      if (bounds_tree::overlaps(b, probe)) expected = std::max(expected, level);
    }
    ASSERT_EQ(tree.highest_overlapping_level(probe), expected) << "query " << q;
  }
}

}  // namespace
}  // namespace varkel_core::spatial
