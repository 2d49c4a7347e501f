#pragma once
// A world with the records of a board that has connectors: the core records, the line-element
// and text records and the connector's own.
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_plugin_line/descriptor.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_plugin_text/descriptor.hpp>

namespace varkel_plugin_line::testing {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline Json json(std::string_view text) { return *varkel_base::json::parse(text); }

struct LineWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_base::clock::ManualClock clock;

  LineWorld() {
    varkel_core::components::register_core_factories(registry);
    varkel_plugin_line_element::plugin::LineElementPluginDescriptor{}.register_components(registry);
    varkel_plugin_text::TextPluginDescriptor{clock}.register_components(registry);
    LinePluginDescriptor{}.register_components(registry);
  }
  // A new entity spawned from the records, which must be accepted.
  EntityId spawn(const std::vector<Json>& records) {
    const EntityId entity = world.spawn_empty();
    const auto spawned = registry.spawn_entity_at(world, entity, records);
    EXPECT_TRUE(spawned.has_value()) << (spawned ? "" : varkel_core::component_registry::to_string(spawned.error()));
    return entity;
  }
  EntityId line(std::string_view record) { return spawn({json(record)}); }
  // A text box that is the label of the line.
  EntityId label_text(EntityId line, std::string_view text = "") {
    return spawn({Json{{"type", "text.content"}, {"width", 250.0}, {"blocks", Json::array({Json{{"type", "paragraph"}, {"spans", Json::array({Json{{"text", text}}})}}})}},
                  Json{{"type", "parent"}, {"entity", line.to_bits()}}});
  }
};

}  // namespace varkel_plugin_line::testing
