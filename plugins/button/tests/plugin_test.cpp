// The button plugin's world update: a resize's scale folded into the size, the hover colour
// on the hovered button and the button's own colour back when the pointer leaves, and only
// the buttons it is handed visited after the first pass.
#include <varkel_plugin_button/render_plugin.hpp>

#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_button/factory.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_button::plugin {
namespace {

using components::ButtonConfig;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::hovered::HoveredEntity;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;

struct PluginWorld {
  VoskWorld world;
  factory::ButtonFactory factory;
  ButtonPlugin plugin;

  PluginWorld() { plugin.init_world(world); }
  EntityId button(std::string_view record = R"({"label": "OK"})") {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, *varkel_base::json::parse(record)));
    return entity;
  }
  // One frame: the plugin handed the given entities, the change marks cleared first.
  void frame(std::vector<EntityId> entities) {
    world.dirty.clear();
    plugin.update_world(world, entities, 0.0);
  }
  void hover(std::optional<EntityId> entity) { world.resource_mut<HoveredEntity>()->entity = entity; }
  bool marked(EntityId entity) const { return world.dirty.changed.contains(entity); }
};

TEST(ButtonPlugin, AScaleIsFoldedIntoTheSize) {
  PluginWorld p;
  const EntityId button = p.button(R"({"icon": "star", "iconAtlas": "a", "label": "OK"})");
  p.frame({});
  ASSERT_TRUE(p.world.patch<Transform>(button, [](Transform& t) { t.scale = {2.0f, 0.5f}; }));
  p.frame({button});
  EXPECT_EQ(*p.world.get<Geometry>(button), Geometry::sized(ShapeKind::RoundedRect, 120.0f, 16.0f, 10.0f));
  EXPECT_EQ(*p.world.get<BoundingBox>(button), (BoundingBox{{-60.0f, -8.0f}, {60.0f, 8.0f}}));
  const Shadow& shadow = *p.world.get<Shadow>(button);
  EXPECT_FLOAT_EQ(shadow.blur_radius, 1.92f);
  EXPECT_FLOAT_EQ(shadow.offset_y, 0.48f);
  EXPECT_EQ(shadow.offset_x, 0.0f);
  EXPECT_EQ(p.world.get<Transform>(button)->scale, (varkel_core::Vec2{1.0f, 1.0f}));
  EXPECT_TRUE(p.marked(button));
  // The children keep their places in the row; the row does not scale.
  const ButtonConfig& config = *p.world.get<ButtonConfig>(button);
  EXPECT_FLOAT_EQ(p.world.get<Transform>(*config.iconEntity)->position.x, -10.4f);
  EXPECT_NEAR(p.world.get<Transform>(*config.labelEntity)->position.x, 1.6f, 1e-5f);
  EXPECT_FALSE(p.marked(*config.iconEntity));

  // Nearly 1, and a geometry that is no rounded rectangle: left as they are.
  const EntityId other = p.button();
  ASSERT_TRUE(p.world.insert(other, Geometry::circle(10.0f)));
  for (const auto& [entity, scale] : {std::pair{button, varkel_core::Vec2{1.0005f, 0.9995f}},
                                      std::pair{other, varkel_core::Vec2{2.0f, 2.0f}}}) {
    ASSERT_TRUE(p.world.patch<Transform>(entity, [&](Transform& t) { t.scale = scale; }));
    const Geometry before = *p.world.get<Geometry>(entity);
    p.frame({entity});
    EXPECT_EQ(*p.world.get<Geometry>(entity), before);
    EXPECT_EQ(p.world.get<Transform>(entity)->scale, scale);
    EXPECT_FALSE(p.marked(entity));
  }
}

TEST(ButtonPlugin, HoverShowsTheHoverColourAndLeavingRestoresTheButtonsOwn) {
  PluginWorld p;
  const EntityId button = p.button(R"({"color": "#FFFFFF", "hoverColor": "#F0F0F0"})");
  const EntityId neighbour = p.button();
  p.frame({});
  const ShapeColor white{1.0f, 1.0f, 1.0f, 1.0f};
  const float f0 = 240.0f / 255.0f;

  p.hover(button);
  p.frame({button, neighbour});
  EXPECT_EQ(p.world.get<Fill>(button)->color, (ShapeColor{f0, f0, f0, 1.0f}));
  EXPECT_TRUE(p.marked(button));
  EXPECT_FALSE(p.marked(neighbour));
  // The record keeps the button's own colour while it is hovered, so a move or a resize
  // made now stores white, not the hover colour.
  EXPECT_EQ(p.factory.to_value(p.world, button).value()["color"], "#FFFFFF");

  // Already showing the hover colour: nothing is written.
  p.frame({button, neighbour});
  EXPECT_FALSE(p.marked(button));

  p.hover(std::nullopt);
  p.frame({button, neighbour});
  EXPECT_EQ(p.world.get<Fill>(button)->color, white);
  EXPECT_TRUE(p.marked(button));
  EXPECT_FALSE(p.marked(neighbour));
}

TEST(ButtonPlugin, AfterTheFirstPassOnlyTheHandedButtonsAreVisited) {
  PluginWorld p;
  const EntityId first = p.button();
  ASSERT_TRUE(p.world.patch<Transform>(first, [](Transform& t) { t.scale = {2.0f, 2.0f}; }));
  EXPECT_TRUE(p.plugin.full_update_pending());
  p.frame({});  // the first pass finds every button by itself
  EXPECT_FALSE(p.plugin.full_update_pending());
  EXPECT_EQ(p.world.get<Geometry>(first)->a, 120.0f);

  const EntityId second = p.button();
  ASSERT_TRUE(p.world.patch<Transform>(second, [](Transform& t) { t.scale = {2.0f, 2.0f}; }));
  p.frame({first, p.world.spawn_empty()});
  EXPECT_EQ(p.world.get<Geometry>(second)->a, 60.0f);
  p.frame({second});
  EXPECT_EQ(p.world.get<Geometry>(second)->a, 120.0f);
}

TEST(ButtonPlugin, InitWorldAddsAHoverStateOnlyWhereNoneIs) {
  ButtonPlugin plugin;
  VoskWorld bare;
  plugin.init_world(bare);
  ASSERT_NE(bare.resource<HoveredEntity>(), nullptr);
  EXPECT_FALSE(bare.resource<HoveredEntity>()->entity);

  VoskWorld hovered;
  const EntityId entity = hovered.spawn_empty();
  hovered.insert_resource(HoveredEntity{entity, {}, 2.0f});
  plugin.init_world(hovered);
  EXPECT_EQ(hovered.resource<HoveredEntity>()->entity, entity);
}

}  // namespace
}  // namespace varkel_plugin_button::plugin
