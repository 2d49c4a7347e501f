// The PDF tool's options, queue and presses, and the descriptor's answers to the toolbar.
#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_pdf/descriptor.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/tool.hpp>

namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using namespace varkel_plugin_pdf;
namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using ToolHarness = varkel_core::testing::ToolHarness<tool::PdfTool>;

TEST(PdfTool, BlankUrlsPlaceNothing) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  // A URL of spaces counts as blank, so even an explicit spawn queues nothing.
  h.tool.apply_options(Json::parse(R"({"svgUrl": "   ", "spawn": true})"));
  EXPECT_TRUE(h.tool.pending().empty());
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
  const auto press = h.at(1, 2, tool_input::PointerDown{});
  // The press is still consumed although there is no page to place.
  EXPECT_TRUE(press.consumed);
  EXPECT_TRUE(press.spawn_requests.empty());
}

TEST(PdfTool, QueuedPagesArePlacedByTheNextUpdate) {
  ToolHarness h;
  // Options carry over between calls: the URL and docId given here also serve the second page. The
  // page count of 0 is raised to 1 in the record.
  h.tool.apply_options(Json::parse(R"({"svgUrl": "/pdf/d/0.svg", "pageCount": 0, "docId": "d", "x": 10, "y": 20,
                                       "spawn": true})"));
  h.tool.apply_options(Json::parse(R"({"pageIndex": 1, "x": 5, "spawn": true})"));  // x alone sets no position
  // Set after both pages were queued and without spawn, so it adds no third page. The first page
  // still comes out 595.5 wide, since a queued page keeps the values it was queued with.
  h.tool.apply_options(Json::parse(R"({"width": 0})"));
  // Moved after the queueing and before the update: a page without a position takes the camera's
  // place at the time of the update, here 300, -40.
  h.input.camera_position = {300, -40};
  const auto placed = h.tool.update(h.ctx);
  EXPECT_TRUE(placed.consumed);
  EXPECT_EQ(placed.switch_tool, "select");
  ASSERT_EQ(placed.spawn_requests.size(), 2U);
  EXPECT_EQ(placed.spawn_requests[0].components,
            std::vector<Json>{Json::parse(R"({"type": "pdf.page", "docId": "d", "pageIndex": 0, "pageCount": 1,
                "svgUrl": "/pdf/d/0.svg", "urlTemplate": "", "sourceObjectKey": "", "sourceName": "",
                "width": 595.5, "height": 842.25, "x": 10.0, "y": 20.0, "zIndex": 1})")});
  const Json& second = placed.spawn_requests[1].components[0];
  EXPECT_EQ(second["pageIndex"], 1);
  EXPECT_EQ(second["docId"], "d");
  EXPECT_EQ(second["x"], 300.0);
  EXPECT_EQ(second["y"], -40.0);
  // The first update emptied the queue, so a page is not placed twice.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
  // The width option of 0 reads as 1 for the pages that follow.
  const auto press = h.at(7, 8, tool_input::PointerDown{});
  ASSERT_EQ(press.spawn_requests.size(), 1U);
  EXPECT_EQ(press.spawn_requests[0].components[0]["width"], 1.0);
  // A press places its page where the pointer is, not at the x of 5 left in the options, and needs
  // no update in between.
  EXPECT_EQ(press.spawn_requests[0].components[0]["x"], 7.0);
  EXPECT_EQ(press.switch_tool, "select");
}

TEST(PdfTool, OtherButtonsAndEscape) {
  ToolHarness h;
  h.tool.apply_options(Json::parse(R"({"svgUrl": "/a.svg"})"));
  tool_input::PointerDown right;
  right.button = 2;
  const auto ignored = h.at(1, 2, right);
  // The press is left for others to handle, even though a URL is set and the default button would
  // place a page.
  EXPECT_FALSE(ignored.consumed);
  EXPECT_TRUE(ignored.spawn_requests.empty());
  tool_input::KeyDown key;
  key.key = "Escape";
  const auto escape = h.at(0, 0, key);
  EXPECT_TRUE(escape.consumed);
  EXPECT_EQ(escape.switch_tool, "select");
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
}

TEST(PdfDescriptor, SelectionUpdatesPageThroughDocuments) {
  varkel_core::world::VoskWorld world;
  const factory::PdfPageFactory pages;
  const PdfPluginDescriptor descriptor;
  const auto a = world.spawn_empty();
  const auto b = world.spawn_empty();
  const auto shape = world.spawn_empty();
  ASSERT_TRUE(pages.add_to_entity(world, a, Json::parse(R"({"svgUrl": "/a.svg", "pageCount": 9})")));
  ASSERT_TRUE(pages.add_to_entity(world, b, Json::parse(R"({"svgUrl": "/b.svg"})")));
  // The shape stands between the two pages, so an element without a page source must be skipped
  // and not end the loop.
  const std::vector entities{a, shape, b};
  // Adding the pages may leave change marks; clearing them makes sure that the mark tested below
  // comes from update_selection.
  world.dirty.clear();
  descriptor.update_selection(world, entities, Json::parse(R"({"pageIndex": 3})"));
  EXPECT_EQ(world.get<components::PdfPageSource>(a)->page_index, 3U);
  // Page b has the default count of 1, yet takes index 3: the index is not limited to the page
  // count.
  EXPECT_EQ(world.get<components::PdfPageSource>(b)->page_index, 3U);
  EXPECT_EQ(world.get<components::PdfPageSource>(b)->svg_url, "/b.svg");
  EXPECT_EQ(world.get<components::PdfPageSource>(shape), nullptr);
  EXPECT_TRUE(world.dirty.is_component_changed<components::PdfPageSource>(a));
  descriptor.update_selection(world, entities, Json::parse(R"({"svgUrl": "/c.svg", "pageIndex": -1})"));
  EXPECT_EQ(world.get<components::PdfPageSource>(a)->svg_url, "/c.svg");
  // The negative index is ignored, while the URL in the same update is still applied.
  EXPECT_EQ(world.get<components::PdfPageSource>(a)->page_index, 3U);

  EXPECT_TRUE(descriptor.allows_read_only_update(world, entities, Json::parse(R"({"pageIndex": 3})")));
  // The presence of a page key decides, not its value: a number as the URL is allowed here, but an
  // object without such keys is refused.
  EXPECT_TRUE(descriptor.allows_read_only_update(world, entities, Json::parse(R"({"svgUrl": 1})")));
  EXPECT_FALSE(descriptor.allows_read_only_update(world, entities, Json::parse(R"({})")));
  EXPECT_EQ(descriptor.get_capabilities(world, a), (Capabilities{Capability::Pdf}));
  // Every descriptor is asked about every selected element: other kinds get no page toolbar.
  EXPECT_TRUE(descriptor.get_capabilities(world, shape).empty());
  EXPECT_EQ((*descriptor.get_options(world, a))["pdf"]["pageCount"], 9);
  // An element that is no page gives no options at all, not an object with an empty pdf entry.
  EXPECT_EQ(descriptor.get_options(world, shape), std::nullopt);
  EXPECT_TRUE(descriptor.owns_entity(world, b));
}

}  // namespace
