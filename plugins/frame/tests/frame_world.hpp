#pragma once
// A world with the core and frame records registered, frames read from records and plain
// boxes placed by hand, and the frame system run over it.
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_frame/components.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_frame/system.hpp>

namespace varkel_plugin_frame::testing {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct FrameWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::preview::PreviewState preview;
  system::FrameSystem system;

  FrameWorld() {
    varkel_core::components::register_core_factories(registry);
    registry.register_factory(std::make_unique<factory::FrameComponentFactory>());
  }
  // A frame read from the record through the registry.
  EntityId frame(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    const auto spawned = registry.spawn_entity_at(world, entity, std::vector<Json>{parse(record)});
    EXPECT_TRUE(spawned.has_value());
    return entity;
  }
  // A frame w × h whose top-left corner is (x, y).
  EntityId frame_at(float x, float y, float w, float h) {
    return frame(Json{{"type", "frame"}, {"x", x + w / 2}, {"y", y + h / 2}, {"width", w}, {"height", h}}.dump());
  }
  // A plain element: a box w × h with its top-left corner at (x, y).
  EntityId box(float x, float y, float w, float h) {
    Transform placed;
    placed.position = {x + w / 2, y + h / 2};
    const EntityId entity = world.spawn(placed, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}},
                                        varkel_core::components::ElementMarker{});
    world.dirty.mark_created(entity);
    return entity;
  }
  void move_to(EntityId entity, float x, float y) {
    world.get_mut<Transform>(entity)->position = {x, y};
    world.dirty.mark_component_changed<Transform>(entity);
  }
  // One frame of the system, the marks then cleared as the frame's end clears them.
  void run() {
    system.update(world, preview);
    world.dirty.clear();
  }
  [[nodiscard]] std::optional<EntityId> frame_of(EntityId entity) const {
    const auto* content = world.get<components::FrameContent>(entity);
    return content != nullptr ? std::optional(content->frame) : std::nullopt;
  }
  [[nodiscard]] Json record(EntityId entity) const {
    return factory::FrameComponentFactory{}.to_value(world, entity).value_or(Json());
  }
};

}  // namespace varkel_plugin_frame::testing
