/*
 * Drives the table tool through a harness and checks both its responses and the tables they build.
 * The tool answers a pointer press, a key or an update with commands and possibly a tool to switch
 * to; the tests apply those commands to a separate TableWorld and measure the result there.
 * Options set the row and column counts and can request a spawn, which waits for the next update.
 * The last test registers the whole bundle and looks up its tool, descriptor and bounds providers
 * for a table and one of its cells.
 */
#include <varkel_plugin_table/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_table/bundle.hpp>
#include <varkel_plugin_text/components.hpp>

#include "table_world.hpp"

namespace varkel_plugin_table::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using testing::EntityId;
using testing::TableWorld;
using Tracks = std::pair<std::uint64_t, std::uint64_t>;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;
using varkel_core::preview::CursorStyle;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;
using ToolHarness = varkel_core::testing::ToolHarness<TableTool>;

TEST(TableTool, ClickPlacesATableCentredOnThePointer) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  tool_input::PointerDown right;
  right.button = 2;
  const ToolResponse ignored = h.at(1000, 500, right);
  EXPECT_FALSE(ignored.consumed);
  EXPECT_TRUE(ignored.commands.empty());

  const ToolResponse placed = h.at(1000, 500, tool_input::PointerDown{});
  EXPECT_TRUE(placed.consumed);
  EXPECT_EQ(placed.switch_tool, "select");
  // One command for the table and one for each cell of the default 3 x 3 grid: 1 + 9. The table
  // comes first and cell (0, 0) second, which the lookups by index below rely on.
  ASSERT_EQ(placed.commands.size(), 10u);

  TableWorld t;
  t.apply(placed.commands);
  const EntityId table = placed.commands.front().entity();
  EXPECT_EQ(t.world.get<Transform>(table)->position, (varkel_core::Vec2{1000, 500}));
  const auto& box = *t.world.get<BoundingBox>(table);
  // Three tracks of 220 plus one grid line of 1.5 make 661.5; three of 120 plus the line make
  // 361.5.
  EXPECT_EQ(box.max.x - box.min.x, 661.5f);
  EXPECT_EQ(box.max.y - box.min.y, 361.5f);
  const EntityId first = t.cell(table, 0, 0);
  EXPECT_EQ(first, placed.commands[1].entity());
  // The first cell's centre lies one track left of and above the table's centre: 1000 - 220 = 780
  // and 500 - 120 = 380.
  EXPECT_EQ(t.world.get<Transform>(first)->position, (varkel_core::Vec2{780, 380}));
  EXPECT_EQ(t.world.get<varkel_core::components::GroupMembers>(table)->members.size(), 9u);
  EXPECT_NE(t.world.get<varkel_plugin_text::components::TextBoxContent>(first), nullptr);

  tool_input::KeyDown escape;
  escape.key = "Escape";
  // Escape leaves for the select tool without placing anything, so the response is consumed but
  // holds no commands.
  const ToolResponse back = h.at(0, 0, escape);
  EXPECT_TRUE(back.consumed && back.commands.empty());
  EXPECT_EQ(back.switch_tool, "select");
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
}

// Only too large a count is clamped, 40 to 12. Zero, negative, fractional and string values give
// the default 3 instead of the nearest bound.
TEST(TableTool, OptionsStayWithinOneToTwelve) {
  TableTool tool;
  EXPECT_EQ(Tracks(tool.rows(), tool.cols()), Tracks(3, 3));
  tool.apply_options(testing::parse(R"({"rows": 0, "cols": 40})"));
  EXPECT_EQ(Tracks(tool.rows(), tool.cols()), Tracks(3, 12));
  tool.apply_options(testing::parse(R"({"rows": 5, "cols": -1})"));
  // The column count was 12 before this call, so the 3 shows that a bad value resets to the
  // default and does not keep the previous count.
  EXPECT_EQ(Tracks(tool.rows(), tool.cols()), Tracks(5, 3));
  tool.apply_options(testing::parse(R"({"rows": 2.5, "cols": "4"})"));
  EXPECT_EQ(Tracks(tool.rows(), tool.cols()), Tracks(3, 3));
  // Built from the application's 32-bit sizes, the numbers are signed integers.
  tool.apply_options(Json{{"rows", std::int32_t{3}}, {"cols", std::int32_t{4}}});
  EXPECT_EQ(Tracks(tool.rows(), tool.cols()), Tracks(3, 4));
  EXPECT_EQ(tool.shortcut(), "KeyB");
}

// The spawn option only arms the tool; the update after it places the table at the camera position
// and disarms it. The updates before and after must therefore return no commands.
TEST(TableTool, ASpawnPlacesTheTableAtTheViewCentreOnTheNextUpdateOnly) {
  ToolHarness h;
  h.input.camera_position = {400, 200};
  EXPECT_TRUE(h.tool.update(h.ctx).commands.empty());
  // The size grid's press, as the application sends it.
  h.tool.apply_options(Json{{"rows", std::int32_t{3}}, {"cols", std::int32_t{4}}, {"spawn", true}});
  const ToolResponse placed = h.tool.update(h.ctx);
  EXPECT_EQ(placed.switch_tool, "select");
  // One table and 3 x 4 cells: 1 + 12.
  ASSERT_EQ(placed.commands.size(), 13u);
  TableWorld t;
  t.apply(placed.commands);
  const EntityId table = placed.commands.front().entity();
  EXPECT_EQ(t.world.get<Transform>(table)->position, (varkel_core::Vec2{400, 200}));
  const auto& box = *t.world.get<BoundingBox>(table);
  // The outer box overhangs the tracks by half a grid line on each side, so one whole line is
  // added per axis however many tracks there are.
  EXPECT_EQ(box.max.x - box.min.x, 4 * kNewColumnWidth + grid::kGridLine);
  EXPECT_EQ(box.max.y - box.min.y, 3 * kNewRowHeight + grid::kGridLine);
  EXPECT_TRUE(h.tool.update(h.ctx).commands.empty());
  // A spawn key that is present but false must not arm the tool, even when other options change
  // with it.
  h.tool.apply_options(Json{{"rows", 2}, {"spawn", false}});
  EXPECT_TRUE(h.tool.update(h.ctx).commands.empty());
}

TEST(TableBundle, EntryRegistersTheKindAheadOfShapes) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    // A new registry for each set, so that the count of one tool below is not the sum of two
    // registrations.
    PluginBundleRegistry registry;
    bundle::register_into(registry, set);
    EXPECT_TRUE(registry.render_plugins.empty());
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "table");

    TableWorld t;
    const EntityId table = t.table(1, 2);
    const EntityId cell = t.cell(table, 0, 1);
    const auto* descriptor = registry.registrar.plugins.find_for_entity(t.world, cell);
    ASSERT_EQ(descriptor, registry.registrar.plugins.get(bundle::kName));
    // A cell is also a shape with text and reports all three capabilities, while the table entity
    // reports only its own.
    EXPECT_EQ(descriptor->get_capabilities(t.world, cell), (Capabilities{Capability::Table, Capability::Shape, Capability::Text}));
    EXPECT_EQ(descriptor->get_capabilities(t.world, table), (Capabilities{Capability::Table}));
    const auto options = descriptor->get_options(t.world, cell);
    ASSERT_TRUE(options);
    EXPECT_EQ((*options)["tableCellMeta"], testing::parse(R"({"row": 0, "col": 1, "rowSpan": 1, "colSpan": 1})"));
    EXPECT_EQ((*options)["groupId"], varkel_core::entity::to_json(table));
    const float text_width = t.world.get<varkel_plugin_text::components::TextBoxContent>(cell)->width;
    // Two 220-wide columns centred on the origin have their centres at -110 and 110. The text box
    // is centred in the second, so its left edge is 110 minus half its width.
    EXPECT_EQ((*options)["text"]["textWorldBounds"]["min"]["x"].get<float>(), 110.0f - text_width / 2.0f);
    EXPECT_EQ((*options)["text"]["boxWidth"].get<float>(), text_width);
    // Only a cell yields options; the table entity gives none.
    EXPECT_FALSE(descriptor->get_options(t.world, table));

    const auto* cell_bounds = registry.registrar.bounds.provider_for(t.world, cell);
    const auto* table_bounds = registry.registrar.bounds.provider_for(t.world, table);
    ASSERT_TRUE(cell_bounds && table_bounds);
    // A cell offers no resize handles of its own, whereas the table has them on corners and edges.
    EXPECT_EQ(cell_bounds->resize_handle_mode(), HandleMode::None);
    EXPECT_EQ(table_bounds->resize_handle_mode(), HandleMode::CornersAndEdges);
    EXPECT_TRUE(cell_bounds->supports_interactive());
  }
}

}  // namespace
}  // namespace varkel_plugin_table::tool
