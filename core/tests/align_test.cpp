#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <varkel_core/align.hpp>

namespace varkel_core::align {
namespace {

constexpr EntityId kA{1, 1};
constexpr EntityId kB{2, 1};
constexpr EntityId kC{3, 1};

BoundingBox box_x(float min_x, float width) { return {{min_x, 0}, {min_x + width, 10}}; }

TEST(Align, PushDropsMovesOfAHundredthOrLess) {
  std::vector<Move> moves;
  push(moves, kA, 0.007f, 0.007f);
  EXPECT_TRUE(moves.empty());
  push(moves, kA, 0.008f, 0.007f);
  EXPECT_EQ(moves, (std::vector<Move>{{kA, 0.008f, 0.007f}}));
}

TEST(Align, DistributeSpacesItemsEvenly) {
  // Given out of order: sorted by centre, the middle box moves to 45 and the outer ones stay.
  const Item items[] = {{kC, box_x(90, 10)}, {kA, box_x(0, 10)}, {kB, box_x(15, 10)}};
  EXPECT_EQ(distribute(items, true), (std::vector<Move>{{kB, 30, 0}}));

  const Item vertical[] = {{kA, {{0, 0}, {5, 10}}}, {kB, {{0, 15}, {5, 25}}}, {kC, {{0, 90}, {5, 100}}}};
  EXPECT_EQ(distribute(vertical, false), (std::vector<Move>{{kB, 0, 30}}));

  const Item single[] = {{kA, box_x(5, 10)}};
  EXPECT_TRUE(distribute(single, true).empty());
}

// Fault mended: the cursor took the extent and the gap one after the other, which rounds
// differently from advancing by their sum.
TEST(Align, DistributeAdvancesByExtentAndGapSummedFirst) {
  const Item items[] = {{kA, {{0.3f, 0}, {0.6f, 1}}}, {kB, {{5.2f, 0}, {8.5f, 1}}}, {kC, {{17.3f, 0}, {18.4f, 1}}}};
  const float gap = ((18.4f - 0.3f) - (((0.6f - 0.3f) + (8.5f - 5.2f)) + (18.4f - 17.3f))) / 2.0f;
  const float cursor = 0.3f + ((0.6f - 0.3f) + gap);
  EXPECT_EQ(distribute(items, true), (std::vector<Move>{{kB, cursor - 5.2f, 0}}));
}

TEST(Align, DistributeKeepsInputOrderAmongEqualCentres) {
  // Equal centres, different widths: the gap is negative, and which one goes first shows.
  const Item items[] = {{kA, box_x(0, 10)}, {kB, box_x(-5, 20)}};
  EXPECT_EQ(distribute(items, true), (std::vector<Move>{{kA, -5, 0}}));
  const Item swapped[] = {{kB, box_x(-5, 20)}, {kA, box_x(0, 10)}};
  EXPECT_EQ(distribute(swapped, true), (std::vector<Move>{{kA, 5, 0}}));
}

TEST(Align, DistributeWithNaNBoxesIsDefined) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<Item> items;
  for (int i = 0; i < 64; ++i) {
    const EntityId e{static_cast<std::uint32_t>(i), 1};
    items.push_back({e, i % 3 == 0 ? BoundingBox{{kNaN, 0}, {kNaN, 1}} : box_x(static_cast<float>(97 * i % 640), 4)});
  }
  // The extents no longer add up to a number, so no move passes the threshold.
  EXPECT_TRUE(distribute(items, true).empty());
}

TEST(Align, ModesMoveEachItemToTheSelectionBox) {
  const Item items[] = {{kA, {{0, 0}, {10, 10}}}, {kB, {{20, 40}, {40, 50}}}};
  struct Case {
    std::string_view name;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"left", {{kB, -20, 0}}},
      {"center-h", {{kA, 15, 0}, {kB, -10, 0}}},
      {"right", {{kA, 30, 0}}},
      {"top", {{kB, 0, -40}}},
      {"center-v", {{kA, 0, 20}, {kB, 0, -20}}},
      {"bottom", {{kA, 0, 40}}},
      {"distribute-h", {}},
      {"distribute-v", {}},
  };
  for (const Case& c : cases) {
    const auto mode = parse_mode(c.name);
    ASSERT_TRUE(mode) << c.name;
    EXPECT_EQ(align(items, *mode), c.moves) << c.name;
  }
  EXPECT_FALSE(parse_mode("middle"));
  EXPECT_TRUE(align({}, AlignMode::Left).empty());
}

}  // namespace
}  // namespace varkel_core::align
