/*
 * Feeds JSON records to the table's component factories and checks what lands in the world and
 * what is written back. Most tests take a fresh world, add a record to a bare entity, read the
 * component and, for some, turn it back into JSON with to_value. The huge-count test goes on into
 * the grid code, where counts that a record may legally hold must give no layout. A cell's slot
 * and its span are separate components that the cell record and the span record can both reach, so
 * several tests pin which of the two writes, keeps or omits a span.
 */
#include <gtest/gtest.h>

#include "table_world.hpp"

namespace varkel_plugin_table {
namespace {

using components::TableCellMeta;
using components::TableCellSpan;
using components::TableMeta;
using testing::EntityId;
using testing::Json;
using testing::parse;
using testing::TableWorld;

// Each count falls back to 1 on its own: with rows "3" and cols 3 the string is dropped and the
// valid 3 stays, giving {1, 3}. Zero is a valid unsigned count and is kept, unlike -2 or 2.5.
TEST(TableRecords, MetaReadsUnsignedCountsAndDefaultsToOne) {
  const std::vector<std::pair<const char*, TableMeta>> cases{
      {R"({"type": "table.meta"})", {1, 1}},
      {R"({"type": "table.meta", "rows": -2, "cols": 2.5})", {1, 1}},
      {R"({"type": "table.meta", "rows": 0, "cols": 4})", {0, 4}},
      {R"({"type": "table.meta", "rows": "3", "cols": 3})", {1, 3}},
  };
  for (const auto& [record, expected] : cases) {
    SCOPED_TRACE(record);
    TableWorld t;
    const EntityId table = t.world.spawn_empty();
    ASSERT_TRUE(factory::TableMetaFactory{}.add_to_entity(t.world, table, parse(record)));
    EXPECT_EQ(*t.world.get<TableMeta>(table), expected);
    EXPECT_NE(t.world.get<varkel_core::components::SerializeTransform>(table), nullptr);
  }
}

// The counts are chosen around 64-bit overflow: 2^40 x 3 fits, 2^32 x 2^32 wraps to 0, and (2^64 -
// 1) x 1001 wraps to another huge number. A size check on the product alone would take the second
// for an empty table.
TEST(TableRecords, HugeCountsAreKeptButGiveNoLayout) {
  for (const char* record : {R"({"type": "table.meta", "rows": 1099511627776, "cols": 3})",
                             R"({"type": "table.meta", "rows": 4294967296, "cols": 4294967296})",
                             R"({"type": "table.meta", "rows": 18446744073709551615, "cols": 1001})"}) {
    SCOPED_TRACE(record);
    TableWorld t;
    const EntityId table = t.table(1, 3);
    ASSERT_TRUE(factory::TableMetaFactory{}.set_on_entity(t.world, table, parse(record)));
    // The record must survive a round trip unchanged, so the counts may not be clamped when read;
    // the limit belongs to the layout step.
    EXPECT_EQ(*factory::TableMetaFactory{}.to_value(t.world, table), parse(record));
    const auto& meta = *t.world.get<TableMeta>(table);
    // Neither sized by the record's numbers nor laid out.
    const auto cells = grid::collect_table_cells(t.world, table, meta.rows, meta.cols);
    // The table still has the three cells it was built with, so an empty list means that
    // collecting stopped because of the counts, not for want of cells.
    EXPECT_TRUE(cells.empty());
    EXPECT_FALSE(grid::compute_table_layout(t.world, meta.rows, meta.cols, cells).has_value());
    EXPECT_FALSE(grid::table_grid(t.world, table).has_value());
  }
}

// The limit of 1000 holds for rows and columns separately: 1000 x 1000 passes, while 1001 x 1
// fails although it has far fewer cells.
TEST(TableRecords, TrackLimitIsInclusive) {
  EXPECT_TRUE(components::has_layout_size({1000, 1000}));
  EXPECT_FALSE(components::has_layout_size({1001, 1}));
  EXPECT_FALSE(components::has_layout_size({1, 1001}));
}

// The span is inserted first, so the cell record, which names none, has something it could
// overwrite.
TEST(TableRecords, CellKeepsAnExistingSpanWhenTheRecordHasNone) {
  TableWorld t;
  const EntityId cell = t.world.spawn_empty();
  ASSERT_TRUE(t.world.insert(cell, TableCellSpan{1, 3}));
  const factory::TableCellMetaFactory cells;
  ASSERT_TRUE(cells.add_to_entity(t.world, cell, parse(R"({"type": "table.cell", "row": 2, "col": 1})")));
  EXPECT_EQ(*t.world.get<TableCellMeta>(cell), (TableCellMeta{2, 1}));
  // Only the part of a span above 1 is written: {1, 3} gives colSpan 3 and no rowSpan.
  EXPECT_EQ(*cells.to_value(t.world, cell), parse(R"({"type": "table.cell", "row": 2, "col": 1, "colSpan": 3})"));
  EXPECT_NE(t.world.get<varkel_core::components::SkipTextScaleBake>(cell), nullptr);
  EXPECT_NE(t.world.get<varkel_core::components::OwnedGroupMember>(cell), nullptr);
  EXPECT_NE(t.world.get<varkel_core::components::SerializeTransform>(cell), nullptr);

  // Removing the slot leaves the span.
  ASSERT_TRUE(cells.remove_from_entity(t.world, cell));
  // Removal takes the group ownership marker along with the slot.
  EXPECT_EQ(t.world.get<TableCellMeta>(cell), nullptr);
  EXPECT_EQ(t.world.get<varkel_core::components::OwnedGroupMember>(cell), nullptr);
  EXPECT_EQ(*t.world.get<TableCellSpan>(cell), (TableCellSpan{1, 3}));
}

// A cell record creates the span component only if one of its spans exceeds 1; the other is then
// filled in as 1, so rowSpan 2 alone gives {2, 1}.
TEST(TableRecords, CellSpansInsertOnlyAboveOne) {
  const std::vector<std::pair<const char*, std::optional<TableCellSpan>>> cases{
      {R"({"type": "table.cell", "rowSpan": 1, "colSpan": 1})", std::nullopt},
      {R"({"type": "table.cell", "rowSpan": 0, "colSpan": 0})", std::nullopt},
      {R"({"type": "table.cell", "rowSpan": 2})", TableCellSpan{2, 1}},
  };
  for (const auto& [record, expected] : cases) {
    SCOPED_TRACE(record);
    TableWorld t;
    const EntityId cell = t.world.spawn_empty();
    ASSERT_TRUE(factory::TableCellMetaFactory{}.add_to_entity(t.world, cell, parse(record)));
    const auto* span = t.world.get<TableCellSpan>(cell);
    // Asserted, not expected, because the span is dereferenced below whenever a value is expected.
    ASSERT_EQ(span != nullptr, expected.has_value());
    if (expected) {
      EXPECT_EQ(*span, *expected);
    }
  }
}

// The span record inserts a 1 x 1 span even from no keys, and the cell record added after it
// leaves that span in place. The cell's writer then drops both keys because neither is above 1.
TEST(TableRecords, SpanRecordWritesBothKeysWhileTheCellRecordOmitsThem) {
  TableWorld t;
  const EntityId cell = t.world.spawn_empty();
  ASSERT_TRUE(factory::TableCellSpanFactory{}.add_to_entity(t.world, cell, parse(R"({"type": "table.cell.span"})")));
  ASSERT_TRUE(factory::TableCellMetaFactory{}.add_to_entity(t.world, cell, parse(R"({"type": "table.cell"})")));
  EXPECT_EQ(*factory::TableCellSpanFactory{}.to_value(t.world, cell),
            parse(R"({"type": "table.cell.span", "rowSpan": 1, "colSpan": 1})"));
  EXPECT_EQ(*factory::TableCellMetaFactory{}.to_value(t.world, cell),
            parse(R"({"type": "table.cell", "row": 0, "col": 0})"));
}

// The records carry only their type, which the readers accept on a live entity, so the despawned
// id is what makes them fail.
TEST(TableRecords, ReadersFailOnlyForAMissingEntity) {
  TableWorld t;
  const EntityId gone = t.world.spawn_empty();
  (void)t.world.despawn(gone);
  const auto meta = factory::TableMetaFactory{}.add_to_entity(t.world, gone, parse(R"({"type": "table.meta"})"));
  const auto cell = factory::TableCellMetaFactory{}.add_to_entity(t.world, gone, parse(R"({"type": "table.cell"})"));
  const auto span = factory::TableCellSpanFactory{}.add_to_entity(t.world, gone, parse(R"({"type": "table.cell.span"})"));
  // This must stop the test if any reader succeeded, as error() may only be called on a result
  // without a value.
  ASSERT_FALSE(meta || cell || span);
  EXPECT_TRUE(meta.error().text.starts_with("Failed to insert TableMeta: "));
  EXPECT_TRUE(cell.error().text.starts_with("Failed to insert TableCellMeta: "));
  EXPECT_TRUE(span.error().text.starts_with("Failed to insert TableCellSpan: "));
}

// The rect has no table.cell record; its group.member record naming the table is enough to make it
// a cell. The table itself must not count as one.
TEST(TableRecords, AnyMemberOfATableGroupIsACell) {
  TableWorld t;
  const EntityId table = t.table(1, 1);
  const EntityId shape = t.spawn({parse(R"({"type": "entity_type", "entity_type": "shape"})"),
                                  parse(R"({"type": "shape", "shape": "rect", "size": [50, 50]})"),
                                  Json{{"type", "group.member"}, {"group", varkel_core::entity::to_json(table)}}});
  EXPECT_TRUE(components::is_table_cell_entity(t.world, shape));
  EXPECT_FALSE(components::is_table_entity(t.world, shape));
  EXPECT_TRUE(components::is_table_entity(t.world, table));
  EXPECT_FALSE(components::is_table_cell_entity(t.world, table));
}

}  // namespace
}  // namespace varkel_plugin_table
