#pragma once
// A tool driven by hand in tests: the world, input state, bounds registry and preview it works
// on, and pointer events sent at a world position.
#include <cstdint>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::testing {

// A pointer move with these buttons held.
inline tools::tool_input::PointerMove held(std::uint16_t buttons) {
  tools::tool_input::PointerMove move;
  move.buttons = buttons;
  return move;
}

template <class Tool>
struct ToolHarness {
  world::VoskWorld world;
  tools::tool_input::InputState input;
  bounds_provider_registry::BoundsProviderRegistry bounds;
  preview::PreviewState preview;
  tools::ToolContext ctx{world, input, bounds, preview};
  Tool tool;

  tools::ToolResponse at(float x, float y, const tools::tool_input::RawInputEvent& event) {
    input.world_position = {x, y};
    return tool.on_input(event, ctx);
  }
};

}  // namespace varkel_core::testing
