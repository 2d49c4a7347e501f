#include <gtest/gtest.h>

#include "table_world.hpp"

namespace varkel_plugin_table {
namespace {

using grid::TableCell;
using testing::CellPlan;
using testing::hand_made_table;
using testing::EntityId;
using testing::TableWorld;

std::vector<float> v(std::initializer_list<float> values) { return values; }

TEST(TableGrid, ToolTableMeasuresItsTracksAndOrigin) {
  TableWorld t;
  const EntityId table = t.table(3, 3, 100.0f, 50.0f);
  const auto layout = t.layout(table);
  EXPECT_EQ(layout.col_widths, v({220, 220, 220}));
  EXPECT_EQ(layout.row_heights, v({120, 120, 120}));
  // The first grid line is 0.75 inside the outer box.
  EXPECT_FLOAT_EQ(layout.origin_x, 100.0f - 330.0f - 0.75f);
  EXPECT_FLOAT_EQ(layout.origin_y, 50.0f - 180.0f - 0.75f);
  EXPECT_FLOAT_EQ(grid::table_visual_extent(layout.col_widths), 661.5f);
  EXPECT_FLOAT_EQ(grid::table_boundary_position(layout.col_widths, 0, layout.origin_x), 100.0f - 110.0f);
  EXPECT_FLOAT_EQ(grid::table_cell_center(layout.row_heights, 2, layout.origin_y), 50.0f + 120.0f);
}

TEST(TableGrid, SpanningCellsFillTracksNoSingleCellDescribes) {
  TableWorld t;
  // Row 0: one cell over both columns, 401.5 wide; row 1: a 180 column alone.
  const EntityId spanned = hand_made_table(
      t, 2, 2,
      {{0, 0, 401.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 0, "colSpan": 2})"},
       {-110, 120, 181.5f, 121.5f, R"({"type": "table.cell", "row": 1, "col": 0})"}});
  EXPECT_EQ(t.layout(spanned).col_widths, v({180, 220}));

  // Nothing reaches the second column; a 30 x 30 box counts as 40 before averaging.
  const EntityId small = hand_made_table(
      t, 1, 2, {{0, 0, 30, 30, R"({"type": "table.cell", "row": 0, "col": 0})"}});
  const auto layout = t.layout(small);
  EXPECT_EQ(layout.col_widths, v({40, 40}));
  EXPECT_EQ(layout.row_heights, v({40}));
}

TEST(TableGrid, CellsFollowTheirSlotsOrArePlacedByPosition) {
  TableWorld t;
  std::vector<EntityId> made;
  // Two cells claim (0, 0): all four are re-indexed top to bottom, then left to right.
  const EntityId twice = hand_made_table(t, 2, 2,
                                         {{220, 120, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 0})"},
                                          {0, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 0})"},
                                          {0, 120, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 1})"},
                                          {220, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 1, "col": 1})"}},
                                         &made);
  EXPECT_EQ(t.cells(twice), (grid::CellList{{made[1], {0, 0}}, {made[3], {0, 1}}, {made[2], {1, 0}},
                                           {made[0], {1, 1}}}));

  // Three cells of four, one without a slot: the two with slots, in group order.
  made.clear();
  const EntityId short_one = hand_made_table(t, 2, 2,
                                             {{220, 120, 221.5f, 121.5f, R"({"type": "table.cell", "row": 1, "col": 1})"},
                                              {0, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 0})"},
                                              {0, 120}},
                                             &made);
  (void)t.world.remove<components::TableCellMeta>(made[2]);
  EXPECT_EQ(t.cells(short_one), (grid::CellList{{made[0], {1, 1}}, {made[1], {0, 0}}}));

  // A full grid with distinct slots is sorted by slot; a member missing from the group's list
  // is still found.
  made.clear();
  const EntityId full = hand_made_table(t, 1, 2,
                                        {{220, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 1})"}},
                                        &made);
  const EntityId unlisted = t.spawn({testing::parse(R"({"type": "entity_type", "entity_type": "table-cell"})"),
                                     testing::parse(R"({"type": "transform", "position": [0, 0]})"),
                                     testing::Json{{"type", "group.member"}, {"group", varkel_core::entity::to_json(full)}},
                                     testing::parse(R"({"type": "table.cell", "row": 0, "col": 0})")});
  EXPECT_EQ(t.cells(full), (grid::CellList{{unlisted, {0, 0}}, {made[0], {0, 1}}}));
}

TEST(TableGrid, TrackCellsCountOnlyTheirOwnSlot) {
  const EntityId a = *EntityId::from_bits(1), b = *EntityId::from_bits(2), c = *EntityId::from_bits(3);
  // a spans rows 0 and 1 (the span is not looked at: only the own slot counts).
  const std::vector<TableCell> cells{{a, {0, 0}}, {b, {0, 1}}, {c, {1, 1}}};
  EXPECT_EQ(grid::get_track_cells(cells, true, 1), std::vector<EntityId>{c});
  EXPECT_EQ(grid::get_track_cells(cells, false, 1), (std::vector<EntityId>{b, c}));
}

TEST(TableGrid, SpanLayoutIsCutAtTheGridsEnd) {
  const auto widths = v({100, 200, 300});
  const auto heights = v({50});
  EXPECT_EQ(grid::cell_span_layout(widths, heights, 2, 0, 0, 0, 3, 1), (grid::CellBox{450.75f, 25.75f, 301.5f, 51.5f}));
  EXPECT_EQ(grid::cell_span_layout(widths, heights, 0, 10, 20, 0, 2, 0), (grid::CellBox{160.75f, 45.75f, 301.5f, 51.5f}));
}

}  // namespace
}  // namespace varkel_plugin_table
