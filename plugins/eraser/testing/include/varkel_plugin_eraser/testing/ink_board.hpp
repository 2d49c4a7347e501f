#pragma once
// A board with the three ink kinds registered and an eraser on it, driven by pointer events
// at world positions: the eraser's tests and benchmark share it.
#include <cstdint>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_eraser/tool.hpp>
#include <varkel_plugin_freedraw/bundle.hpp>
#include <varkel_plugin_highlighter/bundle.hpp>
#include <varkel_plugin_pen_element/bundle.hpp>

namespace varkel_plugin_eraser::testing {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolResponse;

struct InkBoard {
  varkel_base::clock::ManualClock clock{1000.0};
  varkel_editor::plugin_bundle::PluginBundleRegistry kinds = [] {
    varkel_editor::plugin_bundle::PluginBundleRegistry registry;
    using varkel_editor::plugin_bundle::BundleSet;
    varkel_plugin_pen_element::bundle::register_into(registry, BundleSet::Manifest);
    varkel_plugin_highlighter::bundle::register_into(registry, BundleSet::Manifest);
    varkel_plugin_freedraw::bundle::register_into(registry, BundleSet::Manifest);
    return registry;
  }();
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::ToolContext ctx{world, input, kinds.registrar.bounds, preview};
  tool::EraserTool tool{clock};
  std::uint32_t next = 1;

  // A new entity of the record; false when the record is refused.
  bool add(const Json& record, EntityId* added = nullptr) {
    const EntityId entity{next++, 1};
    if (added != nullptr) *added = entity;
    return kinds.registrar.components.spawn_entity_at(world, entity, std::vector<Json>{record}).has_value();
  }
  ToolResponse at(float x, float y, const tool_input::RawInputEvent& event) {
    input.world_position = {x, y};
    return tool.on_input(event, ctx);
  }
  ToolResponse down(float x, float y) { return at(x, y, tool_input::PointerDown{}); }
  ToolResponse move(float x, float y) { return at(x, y, varkel_core::testing::held(1)); }
  ToolResponse up(float x, float y) { return at(x, y, tool_input::PointerUp{}); }
};

}  // namespace varkel_plugin_eraser::testing
