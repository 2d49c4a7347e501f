// Rows and columns inserted and cells merged: the commands of each edit, what the table looks
// like once they are applied, and that the world holds still until then.
#include <varkel_plugin_table/edit.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>

#include "table_world.hpp"

namespace varkel_plugin_table::edit {
namespace {

using testing::CellPlan;
using testing::Json;
using testing::TableWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::GroupMembers;
using varkel_core::world_command::list_to_json;

// The set records of an entity's commands, by record type; spawns and despawns by kind.
struct Edits {
  Json commands;
  // Keeps the order of the commands and is empty if there are none. The kind is tested first, so
  // "entity" and "component" are read from set_component commands only.
  [[nodiscard]] std::vector<Json> sets(EntityId entity, std::string_view type) const {
    std::vector<Json> out;
    for (const Json& c : commands) {
      if (c["type"] == "set_component" && c["entity"] == varkel_core::entity::to_json(entity) &&
          c["component"]["type"] == type) {
        out.push_back(c["component"]);
      }
    }
    return out;
  }
  // Returns whole commands rather than their records; given "set_component", it counts the set
  // commands of all entities together.
  [[nodiscard]] std::vector<Json> of_kind(std::string_view kind) const {
    std::vector<Json> out;
    for (const Json& c : commands) {
      if (c["type"] == kind) out.push_back(c);
    }
    return out;
  }
};

// Goes through the JSON form so that tests can compare records literally, whatever the C++ type of
// the command.
Edits edits(const std::vector<WorldCommand>& commands) { return {list_to_json(commands)}; }

// Every record of every entity of the table, as the document would store them.
Json snapshot(const TableWorld& t, EntityId table) {
  // Cells are keyed by slot, for example "1,2", so the slots must be distinct or one record would
  // replace another. Comparing the result from before and after a call shows that building the
  // commands wrote nothing.
  Json out = Json::object();
  out["table"] = t.registry.extract_entity_for_sync(t.world, table);
  for (const auto& cell : t.cells(table)) {
    out[std::to_string(cell.slot.row) + "," + std::to_string(cell.slot.col)] =
        t.registry.extract_entity_for_sync(t.world, cell.entity);
  }
  return out;
}

// Axis 0 is the width and 1 the height, both of the outer box. A spawn without bounds gives 0,
// which no expected size equals.
float size_of(const Json& spawn, std::size_t axis) {
  for (const Json& record : spawn["components"]) {
    if (record["type"] == "bounds") return record["size"][axis].get<float>();
  }
  return 0.0f;
}

TEST(AddTableTrack, ARowInsertedInsideMovesTheRowsBelowAndSpawnsItsCells) {
  TableWorld t;
  const EntityId table = t.table(3, 3);
  const Json before = snapshot(t, table);
  // The flag picks rows (true) or columns (false), and the index is the slot that the new track
  // will take.
  const auto commands = add_table_track(t.world, table, true, 1);
  EXPECT_EQ(snapshot(t, table), before);
  const Edits e = edits(commands);

  for (std::uint64_t r = 0; r < 3; ++r) {
    for (std::uint64_t c = 0; c < 3; ++c) {
      // The commands are not applied yet, so r and c are still the old slots.
      const EntityId cell = t.cell(table, r, c);
      const auto slots = e.sets(cell, "table.cell");
      if (r == 0) {
        // Row 0 lies above the insertion and keeps its slot, so no slot record is sent for it,
        // though it does get a transform like the rest.
        EXPECT_TRUE(slots.empty());
      } else {
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_EQ(slots[0], (Json{{"type", "table.cell"}, {"row", r + 1}, {"col", c}}));
      }
      EXPECT_EQ(e.sets(cell, "transform").size(), 1u);
    }
  }
  const auto spawns = e.of_kind("spawn");
  ASSERT_EQ(spawns.size(), 3u);
  const float cx = t.world.get<varkel_core::components::Transform>(t.cell(table, 0, 0))->position.x;
  // Taken from the old row 1: the new row appears exactly where that row stood before it moved
  // down.
  const float cy = t.world.get<varkel_core::components::Transform>(t.cell(table, 1, 0))->position.y;
  EXPECT_EQ(spawns[0]["components"][3], tool::new_cell_shape_record(cx, cy, 221.5f, 121.5f));
  // The spawns run along the row, so the third is column 2. The components sit at fixed places in
  // a spawn, 3 for the shape and 5 for the slot; reordering them breaks these tests.
  EXPECT_EQ(spawns[2]["components"][5], (Json{{"type", "table.cell"}, {"row", 1}, {"col", 2}}));
  EXPECT_EQ(e.sets(table, "table.meta")[0], (Json{{"type", "table.meta"}, {"rows", 4}, {"cols", 3}}));
  // Copied by value, because the list that sets returns is a temporary.
  const auto members = e.sets(table, "group.members")[0]["members"];
  ASSERT_EQ(members.size(), 12u);
  // 9 old members and 3 new ones, with the new ones at the end in the order of their spawns.
  EXPECT_EQ(members[11], spawns[2]["entity"]);
  // 3 x 220 + 1.5 by 4 x 120 + 1.5.
  EXPECT_EQ(e.sets(table, "bounds")[0]["size"], Json::array({661.5, 481.5}));

  // Applied: the grid reads four rows of 120 and keeps its top-left corner.
  const auto old_layout = t.layout(table);
  // The earlier layout was read into a value first, since this changes the world it was measured
  // from.
  t.apply(commands);
  const auto layout = t.layout(table);
  EXPECT_EQ(layout.row_heights, (std::vector<float>{120, 120, 120, 120}));
  EXPECT_EQ(layout.origin_x, old_layout.origin_x);
  EXPECT_EQ(layout.origin_y, old_layout.origin_y);
}

TEST(AddTableTrack, TheSlotAndTheSizeOfTheNewTrack) {
  TableWorld t;
  const EntityId table = t.table(2, 2);
  // Past the end, or without an index: appended.
  for (const auto index : {std::optional<std::uint64_t>{9}, std::optional<std::uint64_t>{}}) {
    const Edits e = edits(add_table_track(t.world, table, false, index));
    // Eight set commands in total. A cell that had to move would add a "table.cell" record, as in
    // the row test above, and raise the count.
    EXPECT_TRUE(e.of_kind("set_component").size() == 2 * 2 + 4) << "no cell moves";
    // The index 9 is cut to the number of columns, 2. Nothing is applied in this loop, so both
    // rounds start from the same two columns.
    EXPECT_EQ(e.of_kind("spawn")[1]["components"][5], (Json{{"type", "table.cell"}, {"row", 1}, {"col", 2}}));
  }
  // Rows of exactly 40: the new one is 120.
  TableWorld low;
  const EntityId flat = testing::hand_made_table(
      low, 2, 1,
      {{0, 0, 221.5f, 41.5f, R"({"type": "table.cell", "row": 0, "col": 0})"},
       {0, 40, 221.5f, 41.5f, R"({"type": "table.cell", "row": 1, "col": 0})"}});
  // Height 120 plus 1.5; copying the neighbouring row would give 41.5.
  EXPECT_EQ(size_of(edits(add_table_track(low.world, flat, true, 0)).of_kind("spawn")[0], 1), 121.5f);
  // At the limit on one axis, the other still grows.
  TableWorld tall;
  // Built with the full number of rows but a single cell, so it is the row count that reaches the
  // limit, not the number of cells.
  const EntityId limit = testing::hand_made_table(tall, components::kMaxTracks, 1, {CellPlan{}});
  // A refused insertion is an empty command list, with no partial edit in it.
  EXPECT_TRUE(add_table_track(tall.world, limit, true, 0).empty());
  EXPECT_FALSE(add_table_track(tall.world, limit, false, 0).empty());
}

TEST(AddTableTrack, NewCellsAreFreshWhateverTheirNeighbours) {
  TableWorld t;
  const EntityId table = t.table(1, 2);
  auto red = tool::new_cell_shape_record(0, 0, 221.5f, 121.5f);
  red["fillColor"] = "#FF0000";
  red["fillOpacity"] = 1;
  red["text"] = "Итого";
  red["strokeColor"] = "#000000";
  // One record is set on both cells, so its position of (0, 0) is taken out rather than given to
  // each.
  red.erase("position");
  for (const auto& cell : t.cells(table)) t.apply({{varkel_core::world_command::SetComponent{cell.entity, red}}});
  const auto spawns = edits(add_table_track(t.world, table, true, 1)).of_kind("spawn");
  ASSERT_EQ(spawns.size(), 2u);
  for (const Json& spawn : spawns) {
    const Json& shape = spawn["components"][3];
    EXPECT_EQ(shape["fillColor"], "#FFFFFF");
    EXPECT_EQ(shape["fillOpacity"], 0);
    EXPECT_EQ(shape["strokeColor"], "#9CA3AF");
    EXPECT_EQ(shape["text"], "");
  }
}

TEST(AddTableTrack, SpanningCellsGrowOrMoveWithTheInsertion) {
  TableWorld t;
  const EntityId table = t.table(2, 3);
  // (0, 1) spans columns 1 and 2.
  t.apply(merge_table_cells(t.world, std::vector{t.cell(table, 0, 1), t.cell(table, 0, 2)}));
  const EntityId wide = t.cell(table, 0, 1);
  const Json before = snapshot(t, table);
  // Slot 2 lies strictly inside the span, which starts at 1 and ends before 3, so the cell grows
  // instead of moving.
  const auto commands = add_table_track(t.world, table, false, 2);
  EXPECT_EQ(snapshot(t, table), before);
  const Edits e = edits(commands);
  EXPECT_EQ(e.sets(wide, "table.cell.span")[0], (Json{{"type", "table.cell.span"}, {"rowSpan", 1}, {"colSpan", 3}}));
  ASSERT_EQ(e.sets(wide, "shape").size(), 1u);
  // Three columns of 220 plus 1.5; the height stays that of one row.
  EXPECT_EQ(e.sets(wide, "shape")[0]["size"], Json::array({661.5, 121.5}));
  const auto spawns = e.of_kind("spawn");
  // In row 0 the grown cell covers the new slot already, and a cell spawned there would overlap
  // it.
  ASSERT_EQ(spawns.size(), 1u) << "only row 1 gets a cell in the new column";
  EXPECT_EQ(spawns[0]["components"][5], (Json{{"type", "table.cell"}, {"row", 1}, {"col", 2}}));
  t.apply(commands);
  EXPECT_EQ(t.layout(table).col_widths, (std::vector<float>{220, 220, 220, 220}));
  const auto& box = *t.world.get<BoundingBox>(wide);
  EXPECT_EQ(box.max.x - box.min.x, 661.5f);

  // A cell of two rows starting at the slot moves down whole.
  TableWorld u;
  const EntityId column = u.table(3, 1);
  u.apply(merge_table_cells(u.world, std::vector{u.cell(column, 1, 0), u.cell(column, 2, 0)}));
  const EntityId tall = u.cell(column, 1, 0);
  // The slot equals the cell's first row, so the insertion falls before the cell and not inside
  // it: the row goes from 1 to 2 and the span is left alone.
  const Edits moved = edits(add_table_track(u.world, column, true, 1));
  EXPECT_EQ(moved.sets(tall, "table.cell")[0], (Json{{"type", "table.cell"}, {"row", 2}, {"col", 0}}));
  EXPECT_TRUE(moved.sets(tall, "table.cell.span").empty());
  EXPECT_EQ(moved.of_kind("spawn").size(), 1u);
}

TEST(MergeTableCells, ABlockBecomesOneCellSpanningIt) {
  TableWorld t;
  const EntityId table = t.table(3, 2);
  const std::vector block{t.cell(table, 1, 0), t.cell(table, 1, 1), t.cell(table, 2, 0), t.cell(table, 2, 1)};
  const EntityId kept = block[0];
  const Json before = snapshot(t, table);
  // Read before the merge. A missing text becomes null here and in the comparison below, so the
  // two sides still agree.
  const Json text = t.registry.component_value_for_sync(t.world, kept, "shape")->value("text", Json());
  const auto commands = merge_table_cells(t.world, block);
  EXPECT_EQ(snapshot(t, table), before);
  const Edits e = edits(commands);
  ASSERT_EQ(e.of_kind("despawn").size(), 3u);
  // The first cell of the selection, which is also the top-left one, survives; the others are
  // despawned in the order given.
  EXPECT_EQ(e.of_kind("despawn")[0]["entity"], varkel_core::entity::to_json(block[1]));
  // The merged cell is centred on its block, halfway between the centres of its two columns, and
  // likewise for its rows.
  const float cx = (t.world.get<varkel_core::components::Transform>(block[0])->position.x +
                    t.world.get<varkel_core::components::Transform>(block[1])->position.x) / 2.0f;
  const float cy = (t.world.get<varkel_core::components::Transform>(block[0])->position.y +
                    t.world.get<varkel_core::components::Transform>(block[2])->position.y) / 2.0f;
  EXPECT_EQ(e.sets(kept, "transform")[0]["position"], Json::array({cx, cy}));
  // Half of 2 x 220 + 1.5 and half of 2 x 120 + 1.5 on either side of the centre.
  EXPECT_EQ(e.sets(kept, "bounds")[0], (Json{{"type", "bounds"}, {"min", {-220.75, -120.75}}, {"max", {220.75, 120.75}}}));
  EXPECT_EQ(e.sets(kept, "table.cell.span")[0], (Json{{"type", "table.cell.span"}, {"rowSpan", 2}, {"colSpan", 2}}));
  EXPECT_EQ(e.sets(kept, "shape")[0]["size"], Json::array({441.5, 241.5}));
  EXPECT_EQ(e.sets(kept, "shape")[0].value("text", Json()), text);
  // Six cells less the three despawned ones; the table must not list entities that are gone.
  EXPECT_EQ(e.sets(table, "group.members")[0]["members"].size(), 3u);

  t.apply(commands);
  EXPECT_EQ(t.cells(table).size(), 3u);
  EXPECT_EQ(grid::cell_span(t.world, kept), (components::TableCellSpan{2, 2}));
  // The two single cells of row 0 still describe both columns, so the merge leaves the widths as
  // they were.
  EXPECT_EQ(t.layout(table).col_widths, (std::vector<float>{220, 220}));
}

TEST(MergeTableCells, SelectionsThatMergeNothing) {
  TableWorld t;
  const EntityId table = t.table(2, 2);
  const EntityId a = t.cell(table, 0, 0), b = t.cell(table, 0, 1), d = t.cell(table, 1, 1);
  // These two cells span a rectangle of 2 x 2 slots but fill only two of its four.
  EXPECT_TRUE(merge_table_cells(t.world, std::vector{a, d}).empty()) << "a gap in the rectangle";
  EXPECT_TRUE(merge_table_cells(t.world, std::vector{table, a, b}).empty()) << "led by the table";
  EXPECT_TRUE(merge_table_cells(t.world, std::vector{a}).empty());
  EXPECT_TRUE(merge_table_cells(t.world, std::vector{a, table, b}).empty()) << "the table among the cells";
  // A cell of another table would go while that table still lists it.
  const EntityId other = t.table(2, 2);
  EXPECT_TRUE(merge_table_cells(t.world, std::vector{a, b, t.cell(other, 0, 0)}).empty());
  EXPECT_EQ(t.cells(other).size(), 4u);
}

TEST(MergeBlock, TheSpansMustFillTheRectangleFromItsTopLeftCell) {
  // Made-up table ids: merge_block works on plain values and needs no world.
  const EntityId one = *EntityId::from_bits(1), two = *EntityId::from_bits(2);
  struct Case {
    const char* name;
    // Each holds the table, row, column, row span and column span; spans left out count as 1.
    std::vector<MergeCell> cells;
    // The first number is the index of the top-left cell within the input, followed by row,
    // column, row span and column span. For the two tall cells it is 1, because the cell at (0, 0)
    // comes second.
    std::optional<MergeBlock> block;
  };
  // In the case without a top-left cell a duplicate brings the covered area to 4, the area of the
  // 2 x 2 rectangle, so comparing areas alone would accept it.
  const std::vector<Case> cases{
      {"a 2 x 2 block", {{one, 0, 0}, {one, 0, 1}, {one, 1, 0}, {one, 1, 1}}, MergeBlock{0, 0, 0, 2, 2}},
      {"a diagonal", {{one, 0, 0}, {one, 1, 1}}, std::nullopt},
      {"two tall cells", {{one, 0, 1, 2, 1}, {one, 0, 0, 2, 1}}, MergeBlock{1, 0, 0, 2, 2}},
      {"spans of 0 count 1", {{one, 3, 2, 0, 0}, {one, 3, 3, 0, 1}}, MergeBlock{0, 3, 2, 1, 2}},
      {"two tables", {{one, 0, 0}, {two, 0, 1}}, std::nullopt},
      {"no top-left cell", {{one, 1, 0}, {one, 0, 1}, {one, 1, 1}, {one, 1, 1}}, std::nullopt},
      {"past the track limit", {{one, 0, 0, components::kMaxTracks + 1, 1}}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_block(c.cells), c.block) << c.name;
}

}  // namespace
}  // namespace varkel_plugin_table::edit
