/*
 * Drives FrameTool through a ToolHarness with pointer events, keys and options, and checks the
 * spawn requests and previews it answers with. Without a preset a drag draws the frame; with one,
 * a ghost follows the pointer and a press places it, or update does so when a spawn was asked for.
 * The tool keeps the preset, the orientation and the title counter between calls, so the order of
 * the steps within a test matters.
 */
#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_frame/tool.hpp>

namespace varkel_plugin_frame::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_core::preview::SelectionBox;
using ToolHarness = varkel_core::testing::ToolHarness<FrameTool>;

// Plays a whole drag of press, held move and release, and returns the answer to the release alone,
// which is where a frame is made.
ToolResponse drag(ToolHarness& h, float x0, float y0, float x1, float y1) {
  (void)h.at(x0, y0, tool_input::PointerDown{});
  (void)h.at(x1, y1, varkel_core::testing::held(1));
  return h.at(x1, y1, tool_input::PointerUp{});
}

tool_input::KeyDown escape() {
  tool_input::KeyDown key;
  key.key = "Escape";
  return key;
}

TEST(FrameTool, ADragOverTenByTenMakesAFrameAndHandsOverToSelect) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  // Exactly 10 wide is too small, however high it is. The refused drag also uses up no number, as
  // the next frame is still "Frame 1".
  EXPECT_TRUE(drag(h, 0, 0, 10, 300).spawn_requests.empty());
  EXPECT_TRUE(h.preview.overlays.empty());

  // Dragged from the lower right to the upper left. The sides come out positive, 110.5 - 100 =
  // 10.5, and x and y are the centre, 100 + 10.5 / 2 = 105.25.
  const ToolResponse made = drag(h, 110.5f, 10.5f, 100, 0);
  ASSERT_EQ(made.spawn_requests.size(), 1u);
  EXPECT_EQ(made.switch_tool, "select");
  EXPECT_FALSE(made.spawn_requests[0].select);
  EXPECT_EQ(made.spawn_requests[0].components[0],
            (Json{{"type", "frame"}, {"x", 105.25}, {"y", 5.25}, {"width", 10.5}, {"height", 10.5}, {"title", "Frame 1"}}));
  EXPECT_EQ(drag(h, 0, 0, 50, 50).spawn_requests[0].components[0]["title"], "Frame 2");

  // Another button, and Escape with nothing to cancel, are left unconsumed so that others can
  // handle them.
  tool_input::PointerDown right;
  right.button = 2;
  EXPECT_FALSE(h.at(0, 0, right).consumed);
  EXPECT_FALSE(h.at(0, 0, escape()).consumed);
}

TEST(FrameTool, APresetFollowsThePointerAsAGhostAndIsPlacedByAClick) {
  ToolHarness h;
  h.tool.apply_options(Json{{"size", "a4"}, {"orientation", "landscape"}});
  (void)h.at(10, 20, tool_input::PointerMove{});
  ASSERT_EQ(h.preview.overlays.size(), 1u);
  const auto& ghost = std::get<SelectionBox>(h.preview.overlays[0]);
  EXPECT_EQ(ghost.x1 - ghost.x0, 842.0f);
  EXPECT_EQ(ghost.y1 - ghost.y0, 595.0f);

  // The press itself places the frame, without waiting for a release. The record names the preset
  // and orientation instead of a width and height, and unlike a drawn frame this one is selected.
  const ToolResponse placed = h.at(0, 0, tool_input::PointerDown{});
  ASSERT_EQ(placed.spawn_requests.size(), 1u);
  EXPECT_TRUE(placed.spawn_requests[0].select);
  EXPECT_EQ(placed.spawn_requests[0].components[0],
            (Json{{"type", "frame"}, {"x", 0.0}, {"y", 0.0}, {"title", "Frame 1"}, {"sizePreset", "a4"},
                  {"orientation", "landscape"}}));
  EXPECT_TRUE(h.preview.overlays.empty());
  // Placed once: the next press starts a drag.
  EXPECT_TRUE(h.at(0, 0, tool_input::PointerDown{}).spawn_requests.empty());
}

// Options add up over several calls: a new size keeps the orientation chosen before, so portrait
// still holds for 1:1.
TEST(FrameTool, OptionsChooseAndClearPresetsAndOrientation) {
  ToolHarness h;
  h.tool.apply_options(Json{{"size", "16:9"}});
  h.tool.apply_options(Json{{"orientation", "portrait"}});
  h.tool.apply_options(Json{{"size", "1:1"}});
  EXPECT_EQ(h.tool.create_preset_frame(h.preview, 0, 0).spawn_requests[0].components[0]["orientation"], "portrait");
  h.tool.apply_options(Json{{"size", "letter"}});
  // An unknown size clears the preset instead of keeping letter, so the next press begins a drag
  // and spawns nothing.
  h.tool.apply_options(Json{{"size", "poster"}});
  EXPECT_TRUE(h.at(0, 0, tool_input::PointerDown{}).spawn_requests.empty());
  (void)h.at(0, 0, tool_input::PointerUp{});

  h.tool.apply_options(Json{{"size", "a4"}});
  // Escape is consumed this time, because there is a preset to drop, and the following update must
  // not place it after all.
  EXPECT_TRUE(h.at(0, 0, escape()).consumed);
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

TEST(FrameTool, ASpawnRequestPlacesThePresetAtTheCentreOfTheViewAndFocusesIt) {
  ToolHarness h;
  // The camera position is the centre of the view, and so becomes the frame's centre.
  h.input.camera_position = {100, 200};
  h.tool.apply_options(Json{{"size", "letter"}, {"spawn", true}, {"focus", true}});
  const ToolResponse placed = h.tool.update(h.ctx);
  ASSERT_EQ(placed.spawn_requests.size(), 1u);
  EXPECT_EQ(placed.spawn_requests[0].components[0]["x"], 100.0);
  ASSERT_TRUE(placed.focus);
  // The area to focus is the frame itself: letter is 612 by 792, so it reaches 306 and 396 from
  // the centre.
  EXPECT_EQ(placed.focus->min, (varkel_core::Vec2{100 - 306, 200 - 396}));
  EXPECT_EQ(placed.focus->max, (varkel_core::Vec2{100 + 306, 200 + 396}));
  // The spawn request is used up by the first update; otherwise a frame would appear on each one.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

}  // namespace
}  // namespace varkel_plugin_frame::tool
