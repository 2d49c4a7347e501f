/*
 * Checks grid and flow arrangement against boxes worked out by hand. two_columns supplies the base
 * grid, which the grid tests vary by alignment, justification and track counts. The flow test
 * first finds a scale and then places the nodes with it.
 */
#include <gtest/gtest.h>

#include <varkel_plugin_layout/arrange.hpp>

namespace varkel_plugin_layout::arrange {
namespace {

using components::Align;
using components::Justify;

// 400 × 300, padding 10, gaps 10, two columns: cells of 185 × 135.
Grid two_columns(Align align) {
  Grid grid;
  grid.width = 400;
  grid.height = 300;
  grid.padding = {10, 10, 10, 10};
  grid.gap_x = grid.gap_y = 10;
  // The row count is not set here; three leaves in two columns make two rows of (300 - 20 - 10) /
  // 2 = 135.
  grid.columns = 2;
  grid.align = align;
  return grid;
}

TEST(GridArrangement, EqualTracksHoldLeavesAtTheStartOfTheirCells) {
  const std::vector<Leaf> leaves(3, Leaf{{50}, {50}});
  // The second column starts at 10 + 185 + 10 = 205 and the second row at 10 + 135 + 10 = 155.
  EXPECT_EQ(layout_grid(two_columns(Align::Start), leaves),
            (std::vector<Rect>{{10, 10, 50, 50}, {205, 10, 50, 50}, {10, 155, 50, 50}}));
  // Align moves leaves down within the cell and not across: 10 + 135 - 50 = 95, and 155 + 135 - 50
  // = 240.
  EXPECT_EQ(layout_grid(two_columns(Align::End), leaves),
            (std::vector<Rect>{{10, 95, 50, 50}, {205, 95, 50, 50}, {10, 240, 50, 50}}));
  EXPECT_EQ(layout_grid(two_columns(Align::Center), leaves)[0], (Rect{10, 53, 50, 50}));  // 52.5 rounded
  // The fractional tracks leave no free space to distribute.
  Grid centred = two_columns(Align::Start);
  centred.justify = Justify::Center;
  EXPECT_EQ(layout_grid(centred, leaves), layout_grid(two_columns(Align::Start), leaves));
}

TEST(GridArrangement, ALeafWiderThanItsShareWidensItsTrackAndFractionsFollowTheCell) {
  // Space 370: the 300-wide leaf keeps its column at 300, the other column takes the 70 left.
  const std::vector<Leaf> leaves{{{300}, {20}}, {{20}, {20}}, {{0.5f, true}, {1.0f, true}}};
  const auto boxes = layout_grid(two_columns(Align::Start), leaves);
  EXPECT_EQ(boxes[1].x, 320.0f);
  // The third leaf takes fractions of its own cell: half of the widened 300 is 150, and the full
  // height is 135.
  EXPECT_EQ(boxes[2], (Rect{10, 155, 150, 135}));
}

TEST(GridArrangement, ExplicitRowsAndContentAlignment) {
  Grid grid = two_columns(Align::Start);
  grid.rows = 3;
  const std::vector<Leaf> leaves(2, Leaf{{50}, {50}});
  const auto boxes = layout_grid(grid, leaves);
  // Three rows of (280 - 20) / 3 = 86.67.
  EXPECT_EQ(boxes[0].y, 10.0f);
  EXPECT_EQ(boxes[1].x, 205.0f);
  grid.columns = 4;
  grid.justify = Justify::SpaceBetween;
  grid.rows = 1;
  const std::vector<Leaf> wide(4, Leaf{{100}, {50}});  // 400 > 350: the tracks overflow
  // The share of 87.5 grows to 100 for each leaf, so the second track starts at 10 + 100 + 10 =
  // 120 and SpaceBetween adds nothing.
  EXPECT_EQ(layout_grid(grid, wide)[1].x, 120.0f);
}

TEST(FlowArrangement, PacksRowsAndShrinksByOneFactorUntilTheyFit) {
  const std::vector<FlowNode> four(4, FlowNode{100, 100});
  EXPECT_EQ(flow_scale(four, 952, 552, 16, 16), 1.0f);
  const auto placed = flow_boxes(four, 1.0f, -476, -276, 952, 16, 16);
  EXPECT_EQ(placed[3], (Rect{-476 + 3 * 116, -276, 100, 100}));

  const std::vector<FlowNode> forty(40, FlowNode{200, 200});
  // Five rows of eight must fit: 5 * 200s + 4 * 16 <= 552 gives s <= 0.488. The gaps stay at 16
  // whatever the scale, and nine a row would be wider than 952.
  const float s = flow_scale(forty, 952, 552, 16, 16);
  EXPECT_GE(s, 0.4875f);
  EXPECT_LE(s, 0.488f);
  const auto rows = flow_boxes(forty, s, 0, 0, 952, 16, 16);
  EXPECT_EQ(rows[8].x, 0.0f);  // eight a row
  EXPECT_GT(rows[8].y, 0.0f);
  // Items 32 to 39 form the fifth and last row.
  EXPECT_EQ(rows[39].y, rows[32].y);
  EXPECT_LE(rows[39].y + rows[39].height, 552.0f);
}

}  // namespace
}  // namespace varkel_plugin_layout::arrange
