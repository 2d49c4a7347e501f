// The pen render plugin without a GPU: the transform bake, the items it emits, and which
// strokes it builds again.
#include <varkel_plugin_pen_element/render_plugin.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_pen_element::plugin {
namespace {

using components::PenGeometry;
using components::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// Runs the plugin's world update and item building on the CPU and reads the outcome from the
// world, the emitted items and the plugin's counters. add stores a stroke with its box and
// transform; prepare passes entities through the plugin and then clears the dirty set, so a later
// call sees just the edits made in between. Plugin and world last for the whole test, which lets
// build counts be compared from call to call.
struct PenPlugin : ::testing::Test {
  PenElementPlugin plugin;
  runtime::VoskWorld world;
  varkel_renderer::gpu::GpuContext no_device;  // prepare builds, but nothing is uploaded before init

  EntityId add(std::vector<Vec2> points, float thickness, Transform transform = {}) {
    const EntityId entity = world.spawn_empty();
    PenGeometry stroke;
    stroke.points = std::move(points);
    stroke.thickness = thickness;
    EXPECT_TRUE(world.insert(entity, BoundingBox(stroke.bounds())));
    EXPECT_TRUE(world.insert(entity, stroke));
    EXPECT_TRUE(world.insert(entity, transform));
    return entity;
  }
  std::vector<runtime::RenderItem> prepare(std::vector<EntityId> entities) {
    runtime::PrepareContext context;
    context.gpu = &no_device;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, context, items);
    world.dirty.clear();
    return items;
  }
};

TEST_F(PenPlugin, ScaleAndTurnAreBakedAMoveIsNot) {
  Transform scaled;
  scaled.scale = {2, 1};
  const EntityId stroke = add({{0, 0}, {100, 0}}, 3, scaled);
  Transform moved;
  moved.position = {5, 5};
  const EntityId still = add({{0, 0}, {10, 0}}, 3, moved);
  Transform turned;
  // Too small a turn to be worth baking, so this transform must survive untouched.
  turned.rotation = 0.0005f;
  const EntityId barely = add({{0, 0}, {10, 0}}, 3, turned);
  const EntityId ids[] = {stroke, still, barely};
  // The inserts in add count as changes too; without this the dirty checks below would prove
  // nothing about update_world.
  world.dirty.clear();
  plugin.update_world(world, ids, 0);
  // Scaled about the box centre (50, 0): 50 + (0 - 50) * 2 = -50 and 50 + (100 - 50) * 2 = 150.
  EXPECT_EQ(world.get<PenGeometry>(stroke)->points, (std::vector<Vec2>{{-50, 0}, {150, 0}}));
  EXPECT_EQ(world.get<PenGeometry>(stroke)->thickness, 6);
  EXPECT_EQ(*world.get<Transform>(stroke), Transform{});
  // The box is renewed with the bake: -50 less half the new thickness of 6.
  EXPECT_EQ(world.get<BoundingBox>(stroke)->min.x, -53);
  EXPECT_TRUE(world.dirty.changed.contains(stroke));
  // The entity is marked as changed, but the baked geometry is not reported as a geometry edit.
  EXPECT_FALSE(world.dirty.is_component_changed<PenGeometry>(stroke));
  EXPECT_EQ(*world.get<Transform>(still), moved);
  EXPECT_EQ(*world.get<Transform>(barely), turned);
}

TEST_F(PenPlugin, AOnePointStrokeEmitsASquareAroundTheOrigin) {
  const auto items = prepare({add({{40, 40}}, 6)});
  ASSERT_EQ(items.size(), 1u);
  // A single point has no segments and a zero box at the origin, grown here by half the thickness.
  // The point's own (40, 40) plays no part.
  EXPECT_EQ(items[0].bounds, (BoundingBox{{-3, -3}, {3, 3}}));
  EXPECT_EQ(items[0].layer, 1u);
}

TEST_F(PenPlugin, OnlyChangedStrokesAreBuiltAgain) {
  const EntityId a = add({{0, 0}, {10, 0}}, 2), b = add({{0, 10}, {10, 10}}, 2);
  (void)prepare({a, b});
  EXPECT_EQ(plugin.builds(), 2u);
  (void)prepare({a, b});
  EXPECT_EQ(plugin.builds(), 2u);
  // A remote edit moves a point and keeps the count: built again.
  ASSERT_TRUE(world.patch<PenGeometry>(a, [](PenGeometry& g) { g.points[1] = {20, 5}; }));
  (void)prepare({a, b});
  // One more build, not two: b was left alone.
  EXPECT_EQ(plugin.builds(), 3u);
  EXPECT_EQ(plugin.stroke(a)->data.segments[0].p3, (Vec2{20, 5}));
  // A move changes the key.
  ASSERT_TRUE(world.patch<Transform>(b, [](Transform& t) { t.position = {1, 1}; }));
  (void)prepare({a, b});
  EXPECT_EQ(plugin.builds(), 4u);
  EXPECT_EQ(plugin.uploads(), 0u);  // never initialised: nothing reaches a GPU
}

}  // namespace
}  // namespace varkel_plugin_pen_element::plugin
