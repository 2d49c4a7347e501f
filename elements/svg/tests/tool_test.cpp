// The icon tool's preview while dragging, which the scripted host runs do not show.
#include <varkel_plugin_svg/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_svg/components.hpp>

namespace varkel_plugin_svg::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using components::SvgPreview;
using varkel_core::preview::CursorStyle;

using varkel_core::testing::held;

using ToolHarness = varkel_core::testing::ToolHarness<SvgTool>;

TEST(SvgTool, DragPreviewsItsRectangleInEitherDirection) {
  ToolHarness h;
  h.tool.apply_options(varkel_base::json::Json::parse(R"({"iconName": "star", "atlas": "/a.atlas"})"));
  EXPECT_TRUE(h.at(100, 80, tool_input::PointerDown{}).consumed);
  EXPECT_EQ(h.preview.get_custom<SvgPreview>(components::kSvgPreviewKey), nullptr);
  // Upper left of the press: the same rectangle as the mirrored drag.
  EXPECT_TRUE(h.at(40, 20, held(1)).consumed);
  const auto* shown = h.preview.get_custom<SvgPreview>(components::kSvgPreviewKey);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(*shown, (SvgPreview{"star", "/a.atlas", 70, 50, 60, 60}));
  // A move without the primary button held is not the tool's.
  EXPECT_FALSE(h.at(0, 0, held(2)).consumed);
  const ToolResponse up = h.at(500, 500, tool_input::PointerUp{});
  EXPECT_EQ(h.preview.get_custom<SvgPreview>(components::kSvgPreviewKey), nullptr);
  ASSERT_EQ(up.spawn_requests.size(), 1u);
  // The rectangle is the press and the last move, not the release.
  EXPECT_EQ(up.spawn_requests[0].components[0].at("x"), 70.0);
  EXPECT_EQ(up.spawn_requests[0].components[0].at("width"), 60.0);
  EXPECT_TRUE(up.spawn_requests[0].select);
  EXPECT_FALSE(up.spawn_requests[0].enter_interactive);
}

TEST(SvgTool, DeactivationDropsTheGesture) {
  ToolHarness h;
  h.tool.apply_options(varkel_base::json::Json::parse(R"({"icon": "star"})"));
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  (void)h.at(0, 0, tool_input::PointerDown{});
  (void)h.at(50, 50, held(1));
  h.tool.on_deactivate(h.ctx);
  EXPECT_FALSE(h.tool.pressed());
  EXPECT_EQ(h.preview.get_custom<SvgPreview>(components::kSvgPreviewKey), nullptr);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Default));
  EXPECT_FALSE(h.at(50, 50, tool_input::PointerUp{}).consumed);
}

}  // namespace
}  // namespace varkel_plugin_svg::tool
