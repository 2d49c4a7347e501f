#pragma once
// A world with flip cards read from their records and the plugin that builds and flips them,
// for the tests of what a card becomes.
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_plugin_flip_card/factory.hpp>
#include <varkel_plugin_flip_card/render_plugin.hpp>

namespace varkel_plugin_flip_card::testing {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A clock that stands still, for the caret blinks of the faces.
inline const varkel_base::clock::ManualClock& test_clock() {
  static const varkel_base::clock::ManualClock clock;
  return clock;
}

inline Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct CardWorld {
  VoskWorld world;
  factory::FlipCardFactory factory;
  renderer::FlipCardPlugin plugin;

  // A new entity read from the record; its change marks make the next frame build it.
  EntityId card(std::string_view record = R"({"type": "flip-card"})") {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, parse(record)).has_value()) << record;
    return entity;
  }
  // One frame of the plugin at that board time, then the marks cleared as a frame's end does.
  void frame(double now_ms = 0.0) {
    plugin.update_world(world, {}, now_ms);
    world.dirty.clear();
  }
  [[nodiscard]] std::optional<EntityId> child(EntityId card, std::uint8_t role) const {
    const auto index = renderer::build_child_index(world);
    const auto found = index.find({card, role});
    if (found == index.end()) return std::nullopt;
    return found->second;
  }
  template <class T>
  const T& get(EntityId entity) const {
    const T* value = world.get<T>(entity);
    EXPECT_NE(value, nullptr);
    return *value;
  }
};

}  // namespace varkel_plugin_flip_card::testing
