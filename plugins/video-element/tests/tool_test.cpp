/*
 * Drives the video tool through a test harness and checks the responses it hands back. Options
 * arrive as JSON and are kept by the tool, so a later press or update can turn them into one
 * "video.source" card. The first test goes through pointer and key input, the second through the
 * spawn option and update.
 */
#include <varkel_plugin_video_element/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>

namespace varkel_plugin_video_element::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_core::preview::CursorStyle;
using ToolHarness = varkel_core::testing::ToolHarness<VideoTool>;

TEST(VideoTool, PressPlacesTheConfiguredCard) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  // With no url configured the press is still consumed, but there is no card to place.
  const ToolResponse empty = h.at(1, 2, tool_input::PointerDown{});
  EXPECT_TRUE(empty.consumed);
  EXPECT_TRUE(empty.spawn_requests.empty());

  // Out-of-range numbers are raised to a floor: duration -2 becomes 0, width 0 and height -5
  // become 1. The camelCase key is not read.
  h.tool.apply_options(Json::parse(R"({"url": "/v/a.mp4", "poster_url": "/v/p.png", "object_key": "k",
                                       "poster_object_key": "pk", "filename": "a.mp4", "duration": -2,
                                       "width": 0, "height": -5, "posterUrl": "ignored"})"));
  // A blank url does not replace the one already held, as the card placed below shows.
  h.tool.apply_options(Json::parse(R"({"url": "  ", "duration": "long"})"));
  tool_input::PointerDown right;
  right.button = 2;
  EXPECT_FALSE(h.at(1, 2, right).consumed);
  const ToolResponse placed = h.at(10, 20, tool_input::PointerDown{});
  ASSERT_EQ(placed.spawn_requests.size(), 1u);
  EXPECT_EQ(placed.spawn_requests[0].components,
            std::vector<Json>{Json::parse(R"({"type": "video.source", "url": "/v/a.mp4", "poster_url": "/v/p.png",
                                              "object_key": "k", "poster_object_key": "pk", "filename": "a.mp4",
                                              "duration": 0.0, "width": 1.0, "height": 1.0, "x": 10.0,
                                              "y": 20.0, "zIndex": 1})")});
  EXPECT_TRUE(placed.spawn_requests[0].select);
  EXPECT_EQ(placed.switch_tool, "select");

  // Escape leaves for the select tool without placing the configured card.
  tool_input::KeyDown key;
  key.key = "Escape";
  const ToolResponse escape = h.at(0, 0, key);
  EXPECT_EQ(escape.switch_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  h.tool.on_deactivate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
}

TEST(VideoTool, SpawnPlacesOneCardAtTheViewCentre) {
  ToolHarness h;
  // A spawn without a url is not left pending for a later frame.
  h.tool.apply_options(Json::parse(R"({"spawn": true})"));
  EXPECT_FALSE(h.tool.update(h.ctx).consumed);
  EXPECT_FALSE(h.tool.spawn_pending());

  h.tool.apply_options(Json::parse(R"({"url": "/v/a.mp4", "spawn": true})"));
  h.input.camera_position = {300, -40};
  const ToolResponse spawned = h.tool.update(h.ctx);
  ASSERT_EQ(spawned.spawn_requests.size(), 1u);
  EXPECT_EQ(spawned.spawn_requests[0].components[0]["x"], 300.0);
  EXPECT_EQ(spawned.spawn_requests[0].components[0]["zIndex"], 1);
  EXPECT_EQ(spawned.switch_tool, "select");
  // The spawn is one-shot: the next update must not place a second card.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

}  // namespace
}  // namespace varkel_plugin_video_element::tool
