// The text tool's gestures and the records of the boxes it places.
#include <varkel_plugin_text/tool.hpp>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_text::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_plugin_line_element::components::kPolylinePreviewKey;
using varkel_plugin_line_element::components::PolylinePreview;

tool_input::KeyDown key(std::string code) {
  tool_input::KeyDown down;
  down.code = std::move(code);
  return down;
}
tool_input::PointerDown right_down() {
  tool_input::PointerDown down;
  down.button = 2;
  return down;
}
tool_input::PointerUp right_up() {
  tool_input::PointerUp up;
  up.button = 2;
  return up;
}

using varkel_core::testing::held;

// Each case builds a fresh harness, so no half-finished gesture or preview carries over into the
// next.
struct ToolHarness : varkel_core::testing::ToolHarness<TextTool> {
  // Press, one move, release; the record of the box.
  Json gesture(float x0, float y0, float x1, float y1) {
    at(x0, y0, tool_input::PointerDown{});
    at(x1, y1, held(1));
    // The release repeats the point of the move, so both agree on the far corner of the box.
    const ToolResponse up = at(x1, y1, tool_input::PointerUp{});
    EXPECT_EQ(up.switch_tool, "select");
    // An ASSERT can't be used in a function that returns a value; with no request, at(0) throws
    // and the test still fails.
    EXPECT_EQ(up.spawn_requests.size(), 1u);
    EXPECT_TRUE(up.spawn_requests.at(0).enter_interactive);
    EXPECT_FALSE(up.spawn_requests.at(0).select);
    return up.spawn_requests.at(0).components.at(0);
  }
};

TEST(TextTool, ClicksAndDragsPlaceBoxes) {
  struct Case {
    float x0, y0, x1, y1;
    Json record;
  };
  const Json base{{"type", "text.content"}, {"text", ""}, {"fontSize", 16}};
  // Works on a copy of the base, so the cases don't leak keys into each other.
  auto with = [&](Json extra) {
    Json out = base;
    out.update(extra);
    return out;
  };
  // A click gives the width 200 and no height at all. The last drag runs up and left, from (300,
  // 200) to (100, 100): the box starts at the smaller corner and measures 200 by 100.
  const std::vector<Case> cases{
      {100, 50, 100, 50, with({{"x", 100}, {"y", 50}, {"width", 200}})},
      // 15 high: thin, so a click at the release.
      {10, 10, 300, 25, with({{"x", 300}, {"y", 25}, {"width", 200}})},
      {300, 200, 100, 100, with({{"x", 100}, {"y", 100}, {"width", 200}, {"height", 100}})},
  };
  for (const auto& c : cases) {
    ToolHarness h;
    EXPECT_EQ(h.gesture(c.x0, c.y0, c.x1, c.y1), c.record) << c.record.dump();
  }
}

TEST(TextTool, OutlineOnlyWhileDragging) {
  ToolHarness h;
  // The press alone already shows an outline, with all four corners on the pressed point.
  EXPECT_TRUE(h.at(10, 10, tool_input::PointerDown{}).consumed);
  const auto* shown = h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->points, (std::vector<varkel_core::Vec2>{{10, 10}, {10, 10}, {10, 10}, {10, 10}}));
  EXPECT_TRUE(h.at(40, 30, held(1)).consumed);
  shown = h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
  // The corners run from the press along x first: (10, 10), (40, 10), (40, 30), (10, 30); closed
  // joins the last to the first.
  EXPECT_EQ(shown->points, (std::vector<varkel_core::Vec2>{{10, 10}, {40, 10}, {40, 30}, {10, 30}}));
  EXPECT_TRUE(shown->closed);
  // Without the primary button, and with another button, nothing happens.
  EXPECT_FALSE(h.at(90, 90, held(0)).consumed);
  EXPECT_FALSE(h.at(90, 90, right_down()).consumed);
  EXPECT_FALSE(h.at(90, 90, right_up()).consumed);
  // Escape in mid-drag takes the outline away and places no box.
  const ToolResponse escape = h.at(0, 0, key("Escape"));
  EXPECT_TRUE(escape.consumed);
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_EQ(h.preview.get_custom<PolylinePreview>(kPolylinePreviewKey), nullptr);
  // Idle: Escape still leaves the tool, other keys and a release are not the tool's.
  EXPECT_EQ(h.at(0, 0, key("Escape")).switch_tool, "select");
  EXPECT_FALSE(h.at(0, 0, key("KeyA")).consumed);
  EXPECT_FALSE(h.at(0, 0, tool_input::PointerUp{}).consumed);
}

}  // namespace
}  // namespace varkel_plugin_text::tool
