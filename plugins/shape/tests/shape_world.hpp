#pragma once
// A world with the shape records registered and one shape read from a record, for the tests
// of what happens to a shape after it is built.
#include <cstddef>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/inline_text.hpp>

namespace varkel_plugin_shape::testing {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

struct ShapeWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;

  ShapeWorld() {
    varkel_core::components::register_core_factories(registry);
    registry.register_factory(std::make_unique<inline_text::ShapeInlineTextSuppressorFactory>());
    registry.register_factory(std::make_unique<factory::ShapeFactory>());
  }
  // A new entity read from the record, with the change marks of its reading cleared.
  EntityId shape(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    const auto read = factory::ShapeFactory{}.set_on_entity(world, entity, *varkel_base::json::parse(record));
    EXPECT_TRUE(read.has_value());
    world.dirty.clear();
    return entity;
  }
  std::size_t ring_count(EntityId shape) {
    std::size_t count = 0;
    world.each<varkel_core::components::Parent, components::DbTopRing>(
        [&](EntityId, const varkel_core::components::Parent& p, const components::DbTopRing&) {
          count += p.entity == shape;
        });
    return count;
  }
  template <class T>
  bool changed(EntityId entity) const {
    return world.dirty.is_component_changed<T>(entity);
  }
};

}  // namespace varkel_plugin_shape::testing
