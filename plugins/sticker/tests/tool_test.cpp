// The sticker tool: clicks and proportional drags, the outline while dragging, its options and
// Escape.
#include <varkel_plugin_sticker/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_line_element/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using testing::parse;
using varkel_base::json::Json;
using varkel_core::testing::held;
using varkel_plugin_line_element::components::kPolylinePreviewKey;
using varkel_plugin_line_element::components::PolylinePreview;

struct ToolHarness : varkel_core::testing::ToolHarness<StickerTool> {
  explicit ToolHarness(std::string_view name = kStickerTool) { tool = StickerTool(name); }
  // Press, one move, and the release at the moved-to point.
  ToolResponse drag(Vec2 from, Vec2 to) {
    EXPECT_TRUE(at(from.x, from.y, tool_input::PointerDown{}).consumed);
    EXPECT_TRUE(at(to.x, to.y, held(1)).consumed);
    return at(to.x, to.y, tool_input::PointerUp{});
  }
  Json placed(Vec2 from, Vec2 to) {
    const ToolResponse up = drag(from, to);
    EXPECT_TRUE(up.consumed);
    EXPECT_EQ(up.switch_tool, "select");
    EXPECT_EQ(up.spawn_requests.size(), 1u);
    const auto& request = up.spawn_requests.at(0);
    EXPECT_TRUE(request.select);
    EXPECT_TRUE(request.enter_interactive);
    EXPECT_FALSE(request.temp_id);
    EXPECT_EQ(request.components.size(), 1u);
    EXPECT_EQ(preview.get_custom<PolylinePreview>(kPolylinePreviewKey), nullptr);
    return request.components.at(0);
  }
};

TEST(StickerTool, ClicksAndDragsPlaceNotes) {
  ToolHarness h;
  EXPECT_EQ(h.placed({30, 40}, {30, 40}), parse(R"({"type": "sticker", "x": 30.0, "y": 40.0, "width": 160.0,
      "height": 180.0, "color": "#FFF7AE", "authorUserId": "", "authorDisplayName": ""})"));
  const Json dragged = h.placed({0, 0}, {100, 25});
  EXPECT_EQ(dragged["x"], 50.0);
  EXPECT_EQ(dragged["y"], 56.25);
  EXPECT_EQ(dragged["width"], 100.0);
  EXPECT_EQ(dragged["height"], 112.5);
  // Not more than 20 on y: a click at the release point.
  const Json thin = h.placed({0, 0}, {-300, 15});
  EXPECT_EQ(thin["x"], -300.0);
  EXPECT_EQ(thin["width"], 160.0);
  // Toward negative x and y the note lies on that side of the press.
  const Json back = h.placed({0, 0}, {-80, -360});
  EXPECT_EQ(back["x"], -160.0);
  EXPECT_EQ(back["y"], -180.0);
  EXPECT_EQ(back["width"], 320.0);

  ToolHarness stacks(kStickerStackTool);
  const Json stack = stacks.placed({10, 10}, {10, 10});
  EXPECT_EQ(stack["type"], "sticker-stack");
  EXPECT_EQ(stack["width"], 176.0);
  EXPECT_EQ(stack["height"], 176.0);
}

TEST(StickerTool, OutlineFollowsTheDrag) {
  ToolHarness h;
  h.at(0, 0, tool_input::PointerDown{});
  h.at(100, 25, held(1));
  const auto* outline = h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->points, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 112.5f}, {0, 112.5f}}));
  EXPECT_TRUE(outline->closed);
  EXPECT_EQ(outline->thickness, 2.0f);
  EXPECT_EQ(outline->color, (std::array<float, 4>{1.0f, 0.969f, 0.682f, 1.0f}));
  // A move without the button held is not the tool's.
  EXPECT_FALSE(h.at(300, 300, tool_input::PointerMove{}).consumed);
  const ToolResponse escape = h.at(0, 0, tool_input::KeyDown{false, {}, "Escape", "Escape"});
  EXPECT_TRUE(escape.consumed);
  EXPECT_EQ(escape.switch_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_EQ(h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey), nullptr);
  EXPECT_FALSE(h.at(0, 0, tool_input::PointerUp{}).consumed);  // no press any more
  tool_input::PointerDown secondary;
  secondary.button = 2;
  EXPECT_FALSE(h.at(0, 0, secondary).consumed);
}

// The outline shows the colour the note will have: eight digits are red, green, blue and
// alpha, as the note reads them; the outline itself stays opaque.
TEST(StickerTool, OptionsColourModeAndAuthor) {
  ToolHarness h;
  const auto outline_colour = [&] {
    h.at(0, 0, tool_input::PointerDown{});
    const auto colour = h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey)->color;
    h.at(0, 0, tool_input::PointerUp{});
    return colour;
  };
  h.tool.apply_options(parse(R"({"color": "#11223344"})"));
  EXPECT_EQ(outline_colour(), (std::array<float, 4>{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1.0f}));
  h.tool.apply_options(parse(R"({"color": "#ABC"})"));
  EXPECT_EQ(outline_colour(), (std::array<float, 4>{0.0f, 0x0A / 255.0f, 0xBC / 255.0f, 1.0f}));
  // Unreadable text is still written; the outline keeps its last colour.
  h.tool.apply_options(parse(R"({"color": "teal", "mode": "stack", "authorUserId": " u1 ",
                                 "authorDisplayName": "  Ada "})"));
  EXPECT_EQ(outline_colour(), (std::array<float, 4>{0.0f, 0x0A / 255.0f, 0xBC / 255.0f, 1.0f}));
  const Json stack = h.placed({0, 0}, {0, 0});
  EXPECT_EQ(stack["type"], "sticker-stack");
  EXPECT_EQ(stack["color"], "teal");
  EXPECT_EQ(stack["authorUserId"], " u1 ");
  EXPECT_EQ(stack["authorDisplayName"], "Ada");
  h.tool.apply_options(parse(R"({"color": 5})"));
  EXPECT_EQ(h.placed({0, 0}, {0, 0})["type"], "sticker");

  ToolHarness stacks(kStickerStackTool);
  stacks.tool.apply_options(parse(R"({"mode": "note"})"));
  EXPECT_EQ(stacks.placed({0, 0}, {0, 0})["type"], "sticker-stack");
  EXPECT_EQ(stacks.tool.icon(), "sticker");
}

}  // namespace
}  // namespace varkel_plugin_sticker::tool
