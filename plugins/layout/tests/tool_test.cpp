/*
 * Drives the layout tool with pointer and key events through a harness and checks the spawn
 * request that a release returns, then checks what the plugin's bundle registers. One harness
 * serves all the gestures of the tool test, so each must leave the tool ready for the next press.
 * A gesture is a press, a held move and a release.
 */
#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_layout/bundle.hpp>
#include <varkel_plugin_layout/tool.hpp>

namespace varkel_plugin_layout::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using ToolHarness = varkel_core::testing::ToolHarness<LayoutTool>;

ToolResponse drag(ToolHarness& h, float x0, float y0, float x1, float y1) {
  (void)h.at(x0, y0, tool_input::PointerDown{});
  (void)h.at(x1, y1, varkel_core::testing::held(1));
  return h.at(x1, y1, tool_input::PointerUp{});
}

// The "transform" and "shape" records of the one spawn request.
std::pair<Json, Json> placed(const ToolResponse& response) {
  EXPECT_EQ(response.spawn_requests.size(), 1u);
  // EXPECT_EQ does not stop the test, so the index below needs its own guard.
  if (response.spawn_requests.empty()) return {};
  const auto& records = response.spawn_requests[0].components;
  return {records[3]["position"], records[4]["size"]};
}

TEST(LayoutTool, ClicksAndDragsMakeContainers) {
  ToolHarness h;
  const ToolResponse click = drag(h, 40, 50, 40, 50);
  EXPECT_EQ(placed(click), std::pair(Json::array({40.0, 50.0}), Json::array({480.0, 320.0})));
  EXPECT_EQ(click.switch_tool, "select");
  EXPECT_TRUE(click.spawn_requests[0].select);
  EXPECT_EQ(click.spawn_requests[0].components[2]["mode"], "grid");
  // 200 × 8 is too thin to count as a drag: the default 480 × 320 box is centred on the press
  // point, not on the middle of the drag.
  EXPECT_EQ(placed(drag(h, 0, 0, 200, 8)), std::pair(Json::array({0.0, 0.0}), Json::array({480.0, 320.0})));
  // Dragged towards smaller coordinates: the size stays positive, 200 × 150, and the centre is the
  // midpoint (200, 125).
  EXPECT_EQ(placed(drag(h, 300, 200, 100, 50)), std::pair(Json::array({200.0, 125.0}), Json::array({200.0, 150.0})));

  (void)h.at(0, 0, tool_input::PointerDown{});
  (void)h.at(30, 30, varkel_core::testing::held(1));
  EXPECT_FALSE(h.preview.overlays.empty());
  tool_input::KeyDown escape;
  escape.code = "Escape";
  EXPECT_TRUE(h.at(30, 30, escape).consumed);
  EXPECT_TRUE(h.preview.overlays.empty());
  // Escape ended the gesture, so the release that still follows must not create a container.
  EXPECT_TRUE(h.at(30, 30, tool_input::PointerUp{}).spawn_requests.empty());

  tool_input::PointerDown right;
  right.button = 2;
  EXPECT_FALSE(h.at(0, 0, right).consumed);
}

TEST(LayoutBundle, TheFallbackSetHasNoTool) {
  for (const auto set : {varkel_editor::plugin_bundle::BundleSet::Manifest,
                         varkel_editor::plugin_bundle::BundleSet::Fallback}) {
    varkel_editor::plugin_bundle::PluginBundleRegistry registry;
    bundle::register_into(registry, set);
    EXPECT_NE(registry.registrar.plugins.get(kPluginId), nullptr);
    EXPECT_EQ(registry.registrar.world_systems.size(), 1u);
    // The fallback set still registers the plugin and its world system, so existing containers can
    // be laid out without the tool.
    EXPECT_EQ(registry.tools.size(), set == varkel_editor::plugin_bundle::BundleSet::Manifest ? 1u : 0u);
  }
}

}  // namespace
}  // namespace varkel_plugin_layout::tool
