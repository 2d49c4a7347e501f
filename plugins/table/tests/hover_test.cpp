// The hover controls of a selected table: which buttons show where the pointer is, at which
// zoom, that they are kept while the pointer stays in one cell, and their highlight.
#include <varkel_plugin_table/hover.hpp>

#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/edit.hpp>

#include "table_world.hpp"

namespace varkel_plugin_table::hover {
namespace {

using testing::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::Transform;
using varkel_core::components::runtime_resources::CameraZoom;
using varkel_core::components::runtime_resources::ReadOnlyMode;
using varkel_core::hovered::HoveredEntity;
using varkel_plugin_shape_element::components::Fill;

// A 3 x 3 table of 220 x 120 tracks centred on the origin: its outer box runs from
// (-330.75, -180.75) to (330.75, 180.75); column 1 spans x -110 … 110, row 1 y -60 … 60.
struct Hovering {
  testing::TableWorld t;
  EntityId table = t.table(3, 3);
  varkel_core::preview::PreviewState preview;
  TableHoverSystem system;

  Hovering() { preview.selection = {t.cell(table, 0, 0)}; }
  // One frame with the pointer at (x, y).
  std::vector<EntityId> frame(float x, float y, float zoom = 1.0f) {
    t.world.insert_resource(HoveredEntity{std::nullopt, {x, y}, zoom});
    t.world.insert_resource(CameraZoom{zoom});
    system.update(t.world, preview);
    return system.controls();
  }
  // Each button's kind and the number its payload carries besides the table.
  [[nodiscard]] std::vector<std::pair<std::string, std::uint64_t>> kinds() const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const EntityId button : system.controls()) {
      const auto& event = t.world.get<ClickAction>(button)->event;
      EXPECT_EQ((*event.payload)["table_id"], varkel_core::entity::to_json(table));
      for (const char* key : {"position", "col", "row"}) {
        if (event.payload->contains(key)) out.emplace_back(event.name, (*event.payload)[key].get<std::uint64_t>());
      }
    }
    return out;
  }
  [[nodiscard]] varkel_core::Vec2 at(std::size_t i) const {
    return t.world.get<Transform>(system.controls()[i])->position;
  }
};

using Kinds = std::vector<std::pair<std::string, std::uint64_t>>;

TEST(TableHover, TheButtonsOfTheHoveredRowAndColumn) {
  Hovering h;
  // Inside cell (1, 1) at zoom 1: both pairs of "+" and both pills.
  h.frame(0, 0);
  EXPECT_EQ(h.kinds(), (Kinds{{"table_add_column", 1}, {"table_add_column", 2}, {"table_add_row", 1},
                              {"table_add_row", 2}, {"table_select_column", 1}, {"table_select_row", 1}}));
  EXPECT_EQ(h.at(0), (varkel_core::Vec2{-110, -180.75f - 16.5f}));
  EXPECT_EQ(h.at(2), (varkel_core::Vec2{-330.75f - 16.5f, -60}));

  // 40 left of the table at row 1's height: row 1 only; the column pill over the centre column.
  h.frame(-330.75f - 40.0f, 10);
  EXPECT_EQ(h.kinds(), (Kinds{{"table_add_row", 1}, {"table_add_row", 2}, {"table_select_column", 1},
                              {"table_select_row", 1}}));
  // Beyond the zone: nothing.
  EXPECT_TRUE(h.frame(-330.75f - 47.0f, 10).empty());

  // A 120-high row is 60 on screen at zoom 0.5 and gets its "+"; at 0.25 it is 30: the pill only.
  h.frame(-370, 0, 0.5f);
  EXPECT_EQ(h.kinds(), (Kinds{{"table_add_row", 1}, {"table_add_row", 2}, {"table_select_column", 1},
                              {"table_select_row", 1}}));
  h.frame(-370, 0, 0.25f);
  EXPECT_EQ(h.kinds(), (Kinds{{"table_select_column", 1}, {"table_select_row", 1}}));
}

TEST(TableHover, KeptInsideACellAndRebuiltAcrossIt) {
  Hovering h;
  const auto first = h.frame(0, 0);
  EXPECT_EQ(h.frame(50, 30), first) << "the same cell: nothing spawned";
  const auto next = h.frame(150, 30);
  EXPECT_NE(next, first);
  for (const EntityId gone : first) EXPECT_FALSE(h.t.world.contains(gone));

  // The table grows by a column: the buttons follow the new grid.
  h.t.apply(edit::add_table_track(h.t.world, h.table, false, 3));
  h.frame(400, 30);
  EXPECT_EQ(h.kinds().front(), (std::pair<std::string, std::uint64_t>{"table_add_column", 3}));
  EXPECT_EQ(h.at(1).x, 330.75f + 220.0f - 0.75f);
}

TEST(TableHover, NoneWhileDraggingReadOnlyOrUnselected) {
  Hovering h;
  ASSERT_FALSE(h.frame(0, 0).empty());
  h.preview.dragging = true;
  EXPECT_TRUE(h.frame(0, 0).empty());
  h.preview.dragging = false;
  ASSERT_FALSE(h.frame(0, 0).empty());
  h.t.world.insert_resource(ReadOnlyMode{true});
  EXPECT_TRUE(h.frame(0, 0).empty());
  h.t.world.insert_resource(ReadOnlyMode{false});
  ASSERT_FALSE(h.frame(0, 0).empty());
  const auto shown = h.system.controls();
  h.preview.selection.clear();
  EXPECT_TRUE(h.frame(0, 0).empty());
  for (const EntityId gone : shown) EXPECT_FALSE(h.t.world.contains(gone)) << "glyphs and buttons despawned";
  std::size_t parented = 0;
  h.t.world.each<varkel_core::components::Parent>([&](EntityId, const auto&) { ++parented; });
  EXPECT_EQ(parented, 0u);
}

TEST(TableHover, TheHighlightFollowsThePointerIntoAButton) {
  Hovering h;
  h.frame(-100, 0);
  const auto fill = [&](std::size_t i) { return h.t.world.get<Fill>(h.system.controls()[i])->color; };
  const auto rest = fill(0);
  // Still inside column 1 and row 1's zone, now on the row's upper "+" (17 across at zoom 1).
  const auto plus = h.at(2);
  h.frame(plus.x + 8.0f, plus.y + 1.0f);
  ASSERT_EQ(h.kinds()[0].first, "table_add_row") << "the pointer left the columns";
  EXPECT_NE(fill(0), rest);
  EXPECT_EQ(fill(1), rest);
  h.frame(plus.x + 9.0f, plus.y + 1.0f);
  EXPECT_EQ(fill(0), rest);
}

}  // namespace
}  // namespace varkel_plugin_table::hover
