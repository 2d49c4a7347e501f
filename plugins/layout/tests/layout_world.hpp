#pragma once
// A world with containers and items placed by hand, and the layout pass run over it.
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_layout/factory.hpp>
#include <varkel_plugin_layout/system.hpp>

namespace varkel_plugin_layout::testing {

using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct LayoutWorld {
  VoskWorld world;
  varkel_core::preview::PreviewState preview;
  system::LayoutSystem system;

  // A w × h box centred on (x, y).
  EntityId box(float x, float y, float w, float h) {
    Transform placed;
    placed.position = {x, y};
    const EntityId entity = world.spawn(placed, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    world.dirty.mark_created(entity);
    return entity;
  }
  // A container w × h centred on (x, y) with the "layout" record's settings.
  EntityId container(float x, float y, float w, float h, std::string_view record) {
    const EntityId entity = box(x, y, w, h);
    EXPECT_TRUE(factory::LayoutComponentFactory{}.add_to_entity(world, entity, parse(record)));
    return entity;
  }
  EntityId item(EntityId container, float w, float h, Json record = Json::object()) {
    const EntityId entity = box(5000, 5000, w, h);
    make_item(entity, container, std::move(record));
    return entity;
  }
  void make_item(EntityId entity, EntityId container, Json record = Json::object()) {
    record["type"] = "layout-item";
    record["container"] = container.to_bits();
    EXPECT_TRUE(factory::LayoutItemComponentFactory{}.add_to_entity(world, entity, record));
  }
  void run() {
    system.update(world, preview);
    world.dirty.clear();
  }
  [[nodiscard]] Vec2 centre(EntityId entity) const { return world.get<Transform>(entity)->position; }
  // The world size of the entity's box.
  [[nodiscard]] Vec2 size(EntityId entity) const {
    const auto& t = *world.get<Transform>(entity);
    const auto& b = *world.get<BoundingBox>(entity);
    return {(b.max.x - b.min.x) * std::fabs(t.scale.x), (b.max.y - b.min.y) * std::fabs(t.scale.y)};
  }
};

}  // namespace varkel_plugin_layout::testing
