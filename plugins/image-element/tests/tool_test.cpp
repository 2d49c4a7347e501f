/*
 * Drives the image tool through a harness, without drawing, and checks the responses it returns.
 * Options arrive as JSON and stay in the tool between calls; a pointer press or a pending spawn
 * request then turns them into an image component, placed at the pointer or at the camera. Both
 * ways of placing hand control back to the select tool.
 */
#include <varkel_plugin_image_element/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>

namespace varkel_plugin_image_element::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using ToolHarness = varkel_core::testing::ToolHarness<ImageTool>;

TEST(ImageTool, PressPlacesTheConfiguredPicture) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  // Without a URL a left press is still the tool's, and places nothing.
  const ToolResponse empty = h.at(1, 2, tool_input::PointerDown{});
  EXPECT_TRUE(empty.consumed);
  EXPECT_TRUE(empty.spawn_requests.empty());

  // The width of 0.5 comes out as 1.0 below, while the height of 60 is kept; the URL keeps its
  // surrounding spaces.
  h.tool.apply_options(Json::parse(R"({"url": " /a.png ", "object_key": "k", "width": 0.5, "height": 60})"));
  // A blank URL and a width that is not a number leave the earlier values standing, so the press
  // below still places " /a.png ".
  h.tool.apply_options(Json::parse(R"({"url": "   ", "width": "wide"})"));
  tool_input::PointerDown right;
  right.button = 2;
  EXPECT_FALSE(h.at(1, 2, right).consumed);
  const ToolResponse placed = h.at(10, 20, tool_input::PointerDown{});
  ASSERT_EQ(placed.spawn_requests.size(), 1u);
  EXPECT_EQ(placed.spawn_requests[0].components,
            std::vector<Json>{Json::parse(R"({"type": "image.source", "url": " /a.png ", "object_key": "k",
                                              "width": 1.0, "height": 60.0, "x": 10.0, "y": 20.0, "zIndex": 1})")});
  EXPECT_TRUE(placed.spawn_requests[0].select);
  EXPECT_FALSE(placed.spawn_requests[0].enter_interactive);
  EXPECT_EQ(placed.switch_tool, "select");

  // Escape leaves the tool without placing anything, even though a URL is still configured.
  tool_input::KeyDown key;
  key.key = "Escape";
  const ToolResponse escape = h.at(0, 0, key);
  EXPECT_TRUE(escape.consumed);
  EXPECT_EQ(escape.switch_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
}

TEST(ImageTool, SpawnWaitsForTheNextUpdateAtTheViewCentre) {
  ToolHarness h;
  // Without a URL the request is dropped by the next update.
  h.tool.apply_options(Json::parse(R"({"spawn": true})"));
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
  EXPECT_FALSE(h.tool.spawn_pending());

  h.tool.apply_options(Json::parse(R"({"url": "/assets/img/a.png", "width": 200, "height": 100, "spawn": true})"));
  h.tool.apply_options(Json::parse(R"({"spawn": false})"));  // does not cancel it
  // Moved after the request was made: the position is read at the update, so the picture lands at
  // (300, -40).
  h.input.camera_position = {300, -40};
  const ToolResponse spawned = h.tool.update(h.ctx);
  ASSERT_EQ(spawned.spawn_requests.size(), 1u);
  EXPECT_EQ(spawned.spawn_requests[0].components[0]["x"], 300.0);
  EXPECT_EQ(spawned.spawn_requests[0].components[0]["y"], -40.0);
  EXPECT_EQ(spawned.switch_tool, "select");
  // The update that spawned used up the request, so a second one places no duplicate.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

}  // namespace
}  // namespace varkel_plugin_image_element::tool
