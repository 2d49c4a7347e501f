/*
 * Checks that a box dragged along a row is shifted to make its spacing equal to that of its
 * neighbours, and that the marker lines for the two equal gaps are right. Boxes are built as
 * ranges along the row plus a range across it, and the placement found by axis_distribution is
 * passed on to build_dist_overlays. A table covers which boxes count as neighbours.
 */
#include <varkel_snap_guides/distribution.hpp>

#include <vector>

#include <gtest/gtest.h>

#include <varkel_snap_guides/snap_guides.hpp>

namespace varkel_snap_guides::distribution {
namespace {

// All boxes made here share the range 0 to 20 across the row, so they overlap; cases that must not
// overlap spell out their own range.
AxisBox row_box(float min, float max) { return {min, max, 0, 20}; }

TEST(Distribution, ContinuesARowAfterItsLastBoxWithSixMarkerLines) {
  // Three boxes 20 wide with gaps of 40; the fourth dragged to 40.6 after the last.
  const std::vector<AxisBox> row{row_box(0, 20), row_box(60, 80), row_box(120, 140)};
  const AxisBox moving = row_box(180.6f, 200.6f);
  const auto placement = axis_distribution(moving, row, 1.0f);
  ASSERT_TRUE(placement);
  // Subtracting floats near 180 leaves an error of up to about 1e-5, too much for EXPECT_FLOAT_EQ
  // at 0.6.
  EXPECT_NEAR(placement->offset, -0.6f, 1e-4f);
  EXPECT_FLOAT_EQ(placement->gap_a_start, 80.0f);
  EXPECT_FLOAT_EQ(placement->gap_a_end, 120.0f);
  EXPECT_FLOAT_EQ(placement->gap_b_start, 140.0f);
  // The second gap ends where the box lands, 180.6 - 0.6 = 180, not where it was dragged.
  EXPECT_FLOAT_EQ(placement->gap_b_end, 180.0f);

  // The markers lie at 10 across the row and their end ticks reach 5 to either side, hence 5 to
  // 15.
  const auto lines = build_dist_overlays(false, *placement, 10.0f, 5.0f);
  const std::vector<GuideLine> expected{
      {{80, 10}, {120, 10}, kDistributionColour},  {{80, 5}, {80, 15}, kDistributionColour},
      {{120, 5}, {120, 15}, kDistributionColour},  {{140, 10}, {180, 10}, kDistributionColour},
      {{140, 5}, {140, 15}, kDistributionColour},  {{180, 5}, {180, 15}, kDistributionColour}};
  EXPECT_EQ(lines, expected);
  // Vertical markers swap the axes.
  EXPECT_EQ(build_dist_overlays(true, *placement, 10.0f, 5.0f)[1].start, (varkel_core::Vec2{5, 80}));

  // Beyond the tolerance nothing counts.
  EXPECT_FALSE(axis_distribution(row_box(182, 202), row, 1.0f));
}

TEST(Distribution, NeighboursAndTheirOrder) {
  struct Case {
    const char* name;
    AxisBox moving;
    std::vector<AxisBox> boxes;
    std::optional<float> offset;
  };
  // In the second case the gaps are 30.8 and 29.2, and half their difference gives -0.8. In the
  // last, the boxes are 40 apart, so the moving box belongs at 60 + 40 = 100.
  const std::vector<Case> cases{
      {"exactly between two neighbours", row_box(50, 70), {row_box(0, 20), row_box(100, 120)}, 0.0f},
      {"off centre by 0.8 between them", row_box(50.8f, 70.8f), {row_box(0, 20), row_box(100, 120)}, -0.8f},
      {"no overlap across: not a neighbour", row_box(50, 70), {row_box(0, 20), {100, 120, 30, 50}}, std::nullopt},
      {"touching across is no overlap", row_box(50, 70), {row_box(0, 20), {100, 120, 20, 40}}, std::nullopt},
      {"a gap under one unit is not spacing", row_box(20.5f, 40), {row_box(0, 20), row_box(40.5f, 60)}, std::nullopt},
      {"the row before, nearest first whatever the list order",
       row_box(100.4f, 120),
       {row_box(50, 60), row_box(0, 10)},
       -0.4f},
  };
  for (const Case& c : cases) {
    const auto placement = axis_distribution(c.moving, c.boxes, 1.0f);
    EXPECT_EQ(placement.has_value(), c.offset.has_value()) << c.name;
    // EXPECT_EQ does not stop the test, so both optionals are checked before they are read.
    if (placement && c.offset) {
      EXPECT_NEAR(placement->offset, *c.offset, 1e-4f) << c.name;
    }
  }
  // Between neighbours at offset 0 both gaps are marked.
  const auto between = axis_distribution(row_box(50, 70), std::vector{row_box(0, 20), row_box(100, 120)}, 1.0f);
  ASSERT_TRUE(between);
  EXPECT_EQ(*between, (DistCandidate{20, 50, 70, 100, 0}));
}

}  // namespace
}  // namespace varkel_snap_guides::distribution
