/*
 * Fixture that feeds a line tool pointer events one at a time against a world filled by the test,
 * and hands back the tool's response to each.
 */
#pragma once
// A board of connectable rectangles (boxes about their transforms) for the line tool, driven
// through its input like the host drives it.
#include <optional>
#include <utility>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_line/tool.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::testing {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
namespace tool_input = varkel_core::tools::tool_input;

struct ToolWorld {
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  // Members initialise in declaration order, so the four passed here must stay declared above this
  // one.
  varkel_core::tools::ToolContext ctx{world, input, bounds, preview};
  tool::LineTool tool;

  ToolWorld() = default;
  explicit ToolWorld(tool_preview::Router router) : tool(std::move(router)) {}

  // A w × h box centred on its position; connectable unless said.
  EntityId rect(Vec2 centre, float w, float h,
                std::optional<varkel_plugin_shape_element::components::Geometry> geometry = std::nullopt,
                bool connectable = true) {
    const EntityId e = world.spawn_empty();
    world.put(e, varkel_core::components::Transform{centre, {1.0f, 1.0f}, 0.0f});
    // The corners are local, relative to the transform: w = 100, h = 40 at centre (200, 50) gives
    // (-50, -20) to (50, 20), which at scale 1 covers x 150 to 250 and y 30 to 70.
    world.put(e, varkel_core::components::BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    if (connectable) world.put(e, varkel_core::components::Connectable{});
    if (geometry) world.put(e, *geometry);
    return e;
  }

  varkel_core::tools::ToolResponse at(Vec2 p, const tool_input::RawInputEvent& event) {
    // Set before the tool runs, because the event is passed on without the point.
    input.world_position = p;
    return tool.on_input(event, ctx);
  }
  varkel_core::tools::ToolResponse down(Vec2 p) { return at(p, tool_input::PointerDown{}); }
  varkel_core::tools::ToolResponse drag(Vec2 p) { return at(p, varkel_core::testing::held(1)); }
  varkel_core::tools::ToolResponse up(Vec2 p) { return at(p, tool_input::PointerUp{}); }
  // Press, one move and release.
  varkel_core::tools::ToolResponse stroke(Vec2 from, Vec2 to) {
    // The responses to the press and the move are dropped; a test that checks them calls the three
    // steps itself.
    down(from);
    drag(to);
    return up(to);
  }
};

}  // namespace varkel_plugin_line::testing
