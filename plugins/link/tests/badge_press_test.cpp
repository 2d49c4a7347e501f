// A press on a link badge through the select tool, which asks the link kind's hit area: only a
// drawn badge is hit, and its release selects nothing under it.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_link/badge.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>

namespace varkel_plugin_link::badge {
namespace {

using varkel_core::entity::EntityId;
using varkel_core::tools::ToolResponse;
using varkel_core::ui_event::UIEvent;
namespace tool_input = varkel_core::tools::tool_input;

// The select tool on a board of plain elements, the link kind's hit area registered; screen
// pixels are world units at zoom 1.
struct Tool {
  varkel_core::world::VoskWorld world;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::plugin_registry::RenderPluginRegistry plugins;
  varkel_base::clock::ManualClock clock{10000.0};
  varkel_editor::tools::select::SelectTool tool{clock};
  varkel_core::tools::ToolContext ctx{world, input, bounds, preview, nullptr, &plugins};

  Tool() {
    plugins.add_hit_area(press);
    bounds.register_matcher([](const varkel_core::world::VoskWorld&, EntityId) { return true; },
                            std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  }
  EntityId element(float x, float y, float w, float h) {
    const EntityId e = world.spawn_empty();
    world.put_all(e, Transform{{x, y}, {1, 1}, 0, 0}, BoundingBox{{0, 0}, {w, h}});
    return e;
  }
  void at(float x, float y) {
    input.screen_position = {x, y};
    input.world_position = {x / input.zoom, y / input.zoom};
  }
  ToolResponse down(float x, float y) {
    at(x, y);
    input.buttons.insert(tool_input::MouseButton::Left);
    tool_input::PointerDown event;
    event.button = 0, event.x = x, event.y = y, event.click_count = 1;
    return tool.on_input(event, ctx);
  }
  ToolResponse up(float x, float y) {
    at(x, y);
    input.buttons.erase(tool_input::MouseButton::Left);
    tool_input::PointerUp event;
    event.button = 0, event.x = x, event.y = y;
    return tool.on_input(event, ctx);
  }
};

const UIEvent* find(const ToolResponse& response, std::string_view name) {
  const auto it = std::ranges::find_if(response.events, [&](const UIEvent& e) { return e.name == name; });
  return it == response.events.end() ? nullptr : &*it;
}

TEST(LinkBadgePress, TheLinkBadgeExistsOnlyOnElementsOfThirtyTwoPixels) {
  Tool b;
  // Only badges in the view are drawn, and so hit.
  b.input.viewport_size = {800, 600};
  b.input.camera_position = {400, 300};
  const EntityId big = b.element(0, 0, 100, 100);
  const EntityId low = b.element(300, 0, 100, 31);
  b.world.put(big, varkel_core::components::entity_link::EntityLink{"https://example.org/a"});
  b.world.put(low, varkel_core::components::entity_link::EntityLink{"https://example.org/b"});
  const ToolResponse badge = b.down(90, 10);
  ASSERT_TRUE(find(badge, "link_click"));
  EXPECT_EQ((*find(badge, "link_click")->payload)["entity_id"], big.to_bits());
  b.up(90, 10);
  EXPECT_FALSE(find(b.down(390, 10), "link_click"));
}

// The press tests the square the link plugin draws: (100,50)-(300,250) at zoom 1 around
// (200,150) in a 400 x 300 view has its badge at (272,54)-(296,78).
TEST(LinkBadgePress, TheLinkBadgeHitIsTheDrawnSquare) {
  struct Case {
    float x, y;
    bool hit;
  };
  const Case cases[] = {{272, 54, true},  {296, 54, true},  {272, 78, true},  {296, 78, true},
                        {271, 54, false}, {297, 78, false}, {272, 53, false}, {296, 79, false}};
  for (const Case& c : cases) {
    Tool b;
    b.input.camera_position = {200, 150};
    b.input.viewport_size = {400, 300};
    const EntityId e = b.element(100, 50, 200, 200);
    b.world.put(e, varkel_core::components::entity_link::EntityLink{"https://example.org/a"});
    const ToolResponse pressed = b.down(c.x, c.y);
    EXPECT_EQ(find(pressed, "link_click") != nullptr, c.hit) << c.x << "," << c.y;
  }
  // The release ends the badge's click: it selects nothing.
  Tool b;
  b.input.camera_position = {200, 150};
  b.input.viewport_size = {400, 300};
  const EntityId e = b.element(100, 50, 200, 200);
  b.world.put(e, varkel_core::components::entity_link::EntityLink{"https://example.org/a"});
  ASSERT_TRUE(find(b.down(284, 66), "link_click"));
  const ToolResponse released = b.up(284, 66);
  EXPECT_FALSE(find(released, "selection"));
  EXPECT_TRUE(b.preview.selection.empty());
  const auto square = badge_square(Transform{{100, 50}, {1, 1}, 0, 0}, BoundingBox{{0, 0}, {200, 200}},
                                   varkel_renderer::camera::Camera{400, 300, 200, 150, 1});
  ASSERT_TRUE(square);
  EXPECT_EQ(*square, (BadgeSquare{{272, 54}, {296, 78}}));
}

}  // namespace
}  // namespace varkel_plugin_link::badge
