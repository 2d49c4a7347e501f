/*
 * Exercises the two bounds providers of a table, one for the whole frame and one for a single
 * cell, against a world built by TableWorld. The drag tests read a table's layout, derive a
 * pointer position from its grid lines, pass it to a provider with a handle id, and read the
 * layout and components again. Hit testing yields such an id; preview and apply take one. Two
 * kinds of size meet here: a track is 220 wide or 120 high by default, while the outer box of a
 * cell or table measures 1.5 more than the tracks it covers.
 */
#include <varkel_plugin_table/bounds.hpp>

#include <gtest/gtest.h>

#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/resize.hpp>
#include <varkel_plugin_text/components.hpp>

#include "table_world.hpp"

namespace varkel_plugin_table::bounds {
namespace {

using testing::CellPlan;
using testing::hand_made_table;
using testing::EntityId;
using testing::TableWorld;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

// The middle argument tells the line after the indexed track (false) from the outer edge before
// the tracks (true), so index 0 gives two different column handles.
constexpr std::uint32_t kAfterColumn0 = table_handle_id(kColumnAxis, false, 0);
constexpr std::uint32_t kLeftEdge = table_handle_id(kColumnAxis, true, 0);

// Both members are of one class and differ by the Instance they are given: the cell one answers
// for handles and arrow keys, while the table one gives neither but resizes the whole frame.
struct Providers {
  TableBoundsProvider table;
  TableBoundsProvider cell;
  explicit Providers(const varkel_base::clock::Clock& clock)
      : table(Instance::Table, clock), cell(Instance::Cell, clock) {}
};

// The transform and the bounding box are dereferenced unchecked, so the entity must have both. An
// empty result means no handle is close enough to the point.
std::optional<HandleHit> press(const TableWorld& t, const TableBoundsProvider& cell, EntityId entity, Vec2 at,
                               float zoom) {
  return cell.hit_test_handle(*t.world.get<Transform>(entity), *t.world.get<BoundingBox>(entity), t.world, entity, at,
                              zoom);
}

TEST(TableBounds, GridLinesAreHandlesNearTheLine) {
  TableWorld t;
  const Providers p(t.clock);
  // Columns at x 0 … 660 (lines at 0.75 + 220 k from the origin), rows 120 high.
  const EntityId table = t.table(2, 3, 330.0f, 120.0f);
  const auto layout = t.layout(table);
  const EntityId cell = t.cell(table, 0, 0);
  // The table is centred at x 330, so the origin is -0.75 and this line lies at -0.75 + 0.75 + 220
  // = 220.
  const float line = grid::table_boundary_position(layout.col_widths, 0, layout.origin_x);
  const float row_mid = grid::table_cell_center(layout.row_heights, 0, layout.origin_y);

  const auto near = press(t, p.cell, cell, {line + 5.0f, row_mid}, 1.0f);
  ASSERT_TRUE(near);
  // The hit carries the point moved onto the line: x is the line's, not the pointer's 5 further
  // right, and y stays where the pointer was.
  EXPECT_EQ(*near, (HandleHit{{line, row_mid}, kAfterColumn0, kVerticalLineKind}));
  // 7 exceeds the tolerance of 6 at zoom 1, and the nearest row line is 60 away, so nothing else
  // can catch the point.
  EXPECT_FALSE(press(t, p.cell, cell, {line + 7.0f, row_mid}, 1.0f));
  // Far out, the tolerance stops at 6 / 0.1.
  EXPECT_EQ(press(t, p.cell, cell, {line + 59.0f, row_mid}, 0.05f)->handle_id, kAfterColumn0);
  // (Every point of a 120 row lies within 60 of a row line.)
  EXPECT_NE(press(t, p.cell, cell, {line + 61.0f, row_mid}, 0.05f)->handle_id, kAfterColumn0);
  // The table instance offers none.
  EXPECT_FALSE(p.table.hit_test_handle({}, {}, t.world, cell, {line, row_mid}, 1.0f));

  // Equally near a column and a row boundary: the column.
  const float row_line = grid::table_boundary_position(layout.row_heights, 0, layout.origin_y);
  const auto tie = press(t, p.cell, cell, {line + 3.0f, row_line + 3.0f}, 1.0f);
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->handle_id, kAfterColumn0);
  // 2 from the row line against 4 from the column line: the nearer one wins, so the preference for
  // columns settles ties only.
  const auto row_hit = press(t, p.cell, cell, {line + 4.0f, row_line + 2.0f}, 1.0f);
  ASSERT_TRUE(row_hit);
  EXPECT_EQ(*row_hit, (HandleHit{{line + 4.0f, row_line}, table_handle_id(kRowAxis, false, 0), kHorizontalLineKind}));

  // Left of the left outer edge.
  const auto edge = press(t, p.cell, cell, {layout.origin_x - 4.0f, row_mid}, 1.0f);
  ASSERT_TRUE(edge);
  // Written out in bits instead of through table_handle_id, so a change in how ids are packed
  // shows up here.
  EXPECT_EQ(edge->handle_id, (1u << 24) | (1u << 16));
}

TEST(TableBounds, DraggingAColumnBoundaryKeepsEveryTrackAtLeast40) {
  // Dragged by -100, the 220 column becomes 120; by -300 it would be -80 and stops at 40.
  for (const auto& [drag, width] : std::vector<std::pair<float, float>>{{-100.0f, 120.0f}, {-300.0f, 40.0f}}) {
    SCOPED_TRACE(drag);
    // A fresh world for each case, as the drag is applied and would change the starting width of
    // the next one.
    TableWorld t;
    const Providers p(t.clock);
    const EntityId table = t.table(2, 3);
    const auto before = t.layout(table);
    // The handle names a column of the whole table, so a cell of the second row can carry it as
    // well.
    const EntityId cell = t.cell(table, 1, 0);
    const float line = grid::table_boundary_position(before.col_widths, 0, before.origin_x);
    // Left empty: with nothing previewed, the pointer given to apply_handle_edit decides the
    // width.
    varkel_core::preview::PreviewState preview;
    ASSERT_TRUE(p.cell.apply_handle_edit(kAfterColumn0, t.world, cell, preview, {line + drag, 0.0f}));
    const auto after = t.layout(table);
    EXPECT_EQ(after.col_widths, (std::vector<float>{width, 220, 220}));
    EXPECT_FLOAT_EQ(after.origin_x, before.origin_x);
    const auto& shown = *t.world.get<BoundingBox>(table);
    // The other two columns keep 220 each, so the outer width is the new track plus 440 plus 1.5,
    // for example 561.5 for 120.
    EXPECT_FLOAT_EQ(shown.max.x - shown.min.x, width + 441.5f);
    // The text box takes the width of the track, not that of the outer box, which is 1.5 wider.
    EXPECT_EQ(t.world.get<TextBoxContent>(cell)->width, width);
    EXPECT_TRUE(t.world.dirty.all_changed);
  }
}

TEST(TableBounds, DraggingTheLeftEdgeKeepsTheRightEdge) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(1, 2);
  const auto before = t.layout(table);
  const float right = before.origin_x + grid::table_visual_extent(before.col_widths);
  varkel_core::preview::PreviewState preview;
  // The left edge's line is 0.75 inside the origin, so this pointer is a drag of exactly 50 to the
  // right. Column 0 gives up those 50 and the origin moves by the same amount, which holds the
  // right edge.
  ASSERT_TRUE(p.cell.apply_handle_edit(kLeftEdge, t.world, t.cell(table, 0, 1), preview,
                                       {before.origin_x + 0.75f + 50.0f, 0.0f}));
  const auto after = t.layout(table);
  EXPECT_EQ(after.col_widths, (std::vector<float>{170, 220}));
  EXPECT_FLOAT_EQ(after.origin_x, before.origin_x + 50.0f);
  EXPECT_FLOAT_EQ(after.origin_x + grid::table_visual_extent(after.col_widths), right);
  // A handle of no track changes nothing.
  EXPECT_FALSE(p.cell.apply_handle_edit(table_handle_id(kColumnAxis, false, 2), t.world, t.cell(table, 0, 1), preview,
                                        {0.0f, 0.0f}));
  // Index 0 exists on both axes, so it is the axis value that gets this handle refused.
  EXPECT_FALSE(p.cell.apply_handle_edit(table_handle_id(3, false, 0), t.world, t.cell(table, 0, 1), preview,
                                        {0.0f, 0.0f}));
}

TEST(TableBounds, ReleaseCommitsThePreviewOfTheSameDragOnly) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(2, 2);
  const EntityId cell = t.cell(table, 0, 0);
  const auto before = t.layout(table);
  const float line = grid::table_boundary_position(before.col_widths, 0, before.origin_x);
  varkel_core::preview::PreviewState preview;
  const Vec2 moved{line + 60.0f, 0.0f};
  EXPECT_EQ(p.cell.preview_handle_edit(kAfterColumn0, t.world, cell, preview, moved, 0.0f), moved);
  // The drag is remembered inside the preview state under this key, and apply_handle_edit finds it
  // there on release.
  const auto* state = preview.get_custom<TableResizePreviewState>(kResizePreviewKey);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->table, table);
  // The preview stretches the cells without touching them.
  EXPECT_FLOAT_EQ(preview.get_transform(cell)->scale.x, 281.5f / 221.5f);
  EXPECT_EQ(t.layout(table), before);

  // Released elsewhere: the previewed placement is what lands.
  ASSERT_TRUE(p.cell.apply_handle_edit(kAfterColumn0, t.world, cell, preview, {line + 500.0f, 0.0f}));
  // 220 + 60 from the preview, not the 720 that the release point would give.
  EXPECT_EQ(t.layout(table).col_widths, (std::vector<float>{280, 220}));
  // The stretch was a matter of the preview; once committed, the size carries the new width and
  // the scale stays 1.
  EXPECT_EQ(t.world.get<Transform>(cell)->scale, (Vec2{1.0f, 1.0f}));

  // A preview of another handle is not used: the pointer decides.
  p.cell.preview_handle_edit(kLeftEdge, t.world, cell, preview, {0.0f, 0.0f}, 0.0f);
  // Read again because the committed drag has widened column 0, which moved the second line.
  const auto now = t.layout(table);
  const float second = grid::table_boundary_position(now.col_widths, 1, now.origin_x);
  ASSERT_TRUE(p.cell.apply_handle_edit(table_handle_id(kColumnAxis, false, 1), t.world, cell, preview,
                                       {second - 20.0f, 0.0f}));
  EXPECT_EQ(t.layout(table).col_widths, (std::vector<float>{280, 200}));
}

TEST(TableBounds, ArrowKeysMoveToTheNeighbourPastTheSpan) {
  TableWorld t;
  const Providers p(t.clock);
  std::vector<EntityId> made;
  // Row 0: columns 0, 1-2 (spanning), 3; row 1: column 1 under the span.
  hand_made_table(t, 2, 4,
                  {{0, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 0})"},
                   {330, 0, 441.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 1, "colSpan": 2, "rowSpan": 2})"},
                   {660, 0, 221.5f, 121.5f, R"({"type": "table.cell", "row": 0, "col": 3})"},
                   {0, 120, 221.5f, 121.5f, R"({"type": "table.cell", "row": 1, "col": 0})"}},
                  &made);
  // The search starts past the span: column 1 + 2 = 3.
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[1], "ArrowRight"), made[2]);
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[0], "ArrowLeft"), std::nullopt);
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[0], "ArrowUp"), std::nullopt);
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[0], "ArrowDown"), made[3]);
  // Into a slot covered by the span from its first column.
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[3], "ArrowRight"), made[1]);
  // Row 0 + 2 is past the last row, so there is no neighbour, although row 1 exists.
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[1], "ArrowDown"), std::nullopt);
  EXPECT_EQ(p.cell.inline_text()->neighbor_entity(t.world, made[0], "Tab"), std::nullopt);
  EXPECT_EQ(p.table.inline_text(), nullptr);
}

TEST(TableBounds, ResizingOneCellKeepsItAtLeast40) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(1, 1);
  const EntityId cell = t.cell(table, 0, 0);
  ASSERT_TRUE(p.cell.apply_dimension_resize(t.world, cell, 20.0f, 20.0f));
  const auto& geometry = *t.world.get<varkel_plugin_shape_element::components::Geometry>(cell);
  // The limit applies here to the outer size; the text box gets that less 1.5, hence 38.5.
  EXPECT_EQ(std::pair(geometry.a, geometry.b), std::pair(40.0f, 40.0f));
  const auto& box = *t.world.get<TextBoxContent>(cell);
  EXPECT_EQ(box.width, 38.5f);
  EXPECT_EQ(box.height, 38.5f);
}

TEST(TableBounds, ResizingTheTableScalesItsTracks) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(1, 2);
  // The outer width is now 441.5, so 883 is a factor of 2. It multiplies the tracks alone: 2 x 440
  // + 1.5 gives 881.5, slightly less than was asked for.
  ASSERT_TRUE(p.table.apply_dimension_resize(t.world, table, 883.0f, 121.5f));
  const auto layout = t.layout(table);
  EXPECT_EQ(layout.col_widths, (std::vector<float>{440, 440}));
  const auto& box = *t.world.get<BoundingBox>(table);
  EXPECT_FLOAT_EQ(box.max.x - box.min.x, 881.5f);
}

TEST(TableBounds, TheFrameEdgeThatMovedLessStays) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(1, 2);  // outer box -220.75 … 220.75, -60.75 … 60.75
  // The left and top edges dragged out by 100: the right and bottom stay.
  ASSERT_TRUE(p.table.apply_dimension_resize_bounds({{-320.75f, -160.75f}, {220.75f, 60.75f}}, t.world, table));
  auto layout = t.layout(table);
  EXPECT_FLOAT_EQ(layout.origin_x + grid::table_visual_extent(layout.col_widths), 220.75f);
  EXPECT_FLOAT_EQ(layout.origin_y + grid::table_visual_extent(layout.row_heights), 60.75f);

  // A cell stretched by its transform is baked into its size first.
  TableWorld s;
  const EntityId stretched = s.table(1, 1);
  const EntityId cell = s.cell(stretched, 0, 0);
  (void)s.world.patch<Transform>(cell, [](Transform& tr) { tr.scale = {2.0f, 1.0f}; });
  ASSERT_TRUE(resize::apply_table_group_dimension_resize(s.world, stretched, std::nullopt, 444.5f, 121.5f));
  EXPECT_EQ(s.world.get<Transform>(cell)->scale, (Vec2{1.0f, 1.0f}));
  // The scaled cell is 443 wide with a track of 441.5. Multiplied by 444.5 / 443 and with 1.5
  // added, that gives about 444.495, hence the tolerance.
  EXPECT_NEAR(s.world.get<varkel_plugin_shape_element::components::Geometry>(cell)->a, 444.5f, 0.01f);
}

TEST(TableBounds, TextOfStretchedCellsFollowsItsAlignment) {
  TableWorld t;
  const Providers p(t.clock);
  const EntityId table = t.table(1, 1);
  const EntityId cell = t.cell(table, 0, 0);
  // Stands for the text inside the cell: its position is relative to the cell's centre, 10 to the
  // right.
  const EntityId child = t.world.spawn_empty();
  ASSERT_TRUE(t.world.insert(child, varkel_core::components::Parent{cell}));
  ASSERT_TRUE(t.world.insert(child, Transform{{10.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
  const auto layout = t.layout(table);
  const float line = grid::table_boundary_position(layout.col_widths, 0, layout.origin_x);
  using varkel_plugin_text::text_box::TextAlignment;
  // The column grows by 220 to the right: in the stretched cell's frame a left-aligned text
  // keeps the left edge, a right-aligned one follows the right edge.
  const float scale = 441.5f / 221.5f;
  for (const auto& [alignment, shift] : std::vector<std::pair<TextAlignment, float>>{
           {TextAlignment::Left, -110.0f}, {TextAlignment::Center, 0.0f}, {TextAlignment::Right, 110.0f}}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    t.world.get_mut<TextBoxContent>(cell)->alignment = alignment;
    const auto children = p.cell.get_child_preview_transforms(t.world, cell, kAfterColumn0, {line + 220.0f, 0.0f});
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ(children->front().first, child);
    // With the left edge held, the cell's centre moves right by 110. A left-aligned child must
    // therefore move 110 back: (10 - 110) / 1.993 is about -50.17 in the cell's frame.
    EXPECT_FLOAT_EQ(children->front().second.position.x * scale, 10.0f + shift);
    // The child's scale is the inverse of the cell's, so the text itself is not stretched.
    EXPECT_FLOAT_EQ(children->front().second.scale.x * scale, 1.0f);
  }
}

}  // namespace
}  // namespace varkel_plugin_table::bounds
