// The frame pass that keeps shape outlines in step with their geometry, scale and stroke,
// follows resize previews without storing them, and puts back what a frame lost.
#include <varkel_plugin_shape/stroke_system.hpp>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape/outline.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "shape_world.hpp"

namespace varkel_plugin_shape::stroke_system {
namespace {

using testing::ShapeWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_shape_element::components::Geometry;

constexpr const char* kRect = R"({"type":"shape","width":100,"height":50,"strokeWidth":4})";

float widest(const PolylineGeometry& line) {
  float x = 0.0f;
  for (const auto& p : line.points) x = std::max(x, p.x);
  return x;
}

struct StrokeWorld : ShapeWorld {
  ShapeStrokeSystem system;
  PreviewState preview;
  // One frame: the pass, then the frame's change marks cleared.
  void frame() {
    system.update(world, preview);
    world.dirty.clear();
  }
  const PolylineGeometry& stroke(EntityId entity) { return *world.get<PolylineGeometry>(entity); }
};

TEST(ShapeStrokeSystem, MovesAndPatternChangesRebuildOnlyWhatChanged) {
  StrokeWorld s;
  const EntityId shape = s.shape(kRect);
  const auto before = s.stroke(shape);
  s.frame();
  EXPECT_EQ(s.system.outlines_generated(), 0u);  // an idle frame generates nothing

  s.world.get_mut<Transform>(shape)->position = {40, 40};
  s.world.dirty.mark_component_changed<Transform>(shape);
  s.frame();
  EXPECT_EQ(s.system.outlines_generated(), 1u);
  EXPECT_EQ(s.stroke(shape), before);

  // Dashed at scale 1 keeps the solid inset of half the width; wavy runs on the box edge.
  s.world.get_mut<PolylineGeometry>(shape)->pattern = LineElementPattern::Dashed;
  s.world.dirty.mark_component_changed<PolylineGeometry>(shape);
  s.frame();
  EXPECT_EQ(s.stroke(shape).points, before.points);
  s.world.get_mut<PolylineGeometry>(shape)->pattern = LineElementPattern::Wavy;
  s.world.dirty.mark_component_changed<PolylineGeometry>(shape);
  s.frame();
  EXPECT_EQ(widest(s.stroke(shape)), 50.0f);
}

TEST(ShapeStrokeSystem, PreviewFollowsTheScaleAndIsUndoneOrCommitted) {
  StrokeWorld s;
  const EntityId shape = s.shape(R"({"type":"shape","width":100,"height":50,"strokeWidth":4,"strokeStyle":"dashed"})");
  const auto before = s.stroke(shape);
  Transform scaled = *s.world.get<Transform>(shape);
  scaled.scale = {2.0f, 1.0f};

  s.preview.set_transform(shape, scaled);
  s.frame();
  EXPECT_EQ(widest(s.stroke(shape)), 49.0f);  // half of 4 at scale 2 is 1 local unit
  s.preview.clear_transforms();
  s.frame();
  EXPECT_EQ(s.stroke(shape), before);

  s.preview.set_transform(shape, scaled);
  s.frame();
  s.preview.clear_transforms();
  *s.world.get_mut<Transform>(shape) = scaled;
  s.world.dirty.mark_component_changed<Transform>(shape);
  s.frame();
  EXPECT_EQ(widest(s.stroke(shape)), 49.0f);
  // The entry is gone: a later scale back is not mistaken for a cancelled preview.
  s.world.get_mut<Transform>(shape)->scale = {1.0f, 1.0f};
  s.world.dirty.mark_component_changed<Transform>(shape);
  s.frame();
  EXPECT_EQ(s.stroke(shape).points, before.points);
}

TEST(ShapeStrokeSystem, RingsContainersAndHiddenStrokes) {
  StrokeWorld s;
  const EntityId db = s.shape(R"({"type":"shape","shape":"db","width":100,"height":100,"strokeWidth":2})");
  std::optional<EntityId> ring;
  s.world.each<Parent, components::DbTopRing>(
      [&](EntityId child, const Parent& p, const components::DbTopRing&) { if (p.entity == db) ring = child; });
  ASSERT_TRUE(ring);
  (void)s.world.despawn(*ring);
  s.world.dirty.clear();
  s.frame();
  EXPECT_EQ(s.ring_count(db), 3u);

  // Rings are counted per cylinder, by the whole id: a complete set is left alone, and the rings
  // of a despawned cylinder whose index came back do not count for the new one.
  const auto rings_of = [&](EntityId cylinder) {
    std::vector<EntityId> found;
    s.world.each<Parent, components::DbTopRing>([&](EntityId child, const Parent& p, const components::DbTopRing&) {
      if (p.entity == cylinder) found.push_back(child);
    });
    return found;
  };
  s.world.get_mut<PolylineGeometry>(rings_of(db).front())->points.clear();
  const EntityId gone = s.shape(R"({"type":"shape","shape":"db","width":100,"height":100,"strokeWidth":2})");
  (void)s.world.despawn(gone);
  const EntityId reborn = s.shape(R"({"type":"shape","shape":"db","width":100,"height":100,"strokeWidth":2})");
  ASSERT_EQ(reborn.index, gone.index);
  (void)s.world.despawn(rings_of(reborn).front());
  s.world.dirty.clear();
  s.frame();
  EXPECT_TRUE(s.world.get<PolylineGeometry>(rings_of(db).front())->points.empty());
  EXPECT_EQ(s.ring_count(reborn), 3u);

  const EntityId container = s.shape(kRect);
  s.world.put(container, EntityType{"layout"});
  s.world.get_mut<Transform>(container)->scale = {2.0f, -1.0f};
  s.frame();
  EXPECT_EQ(s.world.get<Geometry>(container)->a, 200.0f);
  EXPECT_EQ(s.world.get<Geometry>(container)->b, 50.0f);
  EXPECT_EQ(s.world.get<Transform>(container)->scale, (Vec2{1.0f, -1.0f}));

  // A hidden stroke is left to the callers that change it.
  const EntityId hidden = s.shape(kRect);
  s.world.get_mut<PolylineGeometry>(hidden)->thickness = 0.0f;
  s.world.get_mut<PolylineGeometry>(hidden)->points.clear();
  s.world.dirty.mark_component_changed<PolylineGeometry>(hidden);
  s.frame();
  EXPECT_TRUE(s.stroke(hidden).points.empty());
  sync_shape_stroke_geometry(s.world, hidden);
  EXPECT_FALSE(s.stroke(hidden).points.empty());

  // A document draws no outline of its own: its stroke keeps its points.
  const EntityId document = s.shape(R"({"type":"shape","shape":"document","width":80,"height":60,"strokeWidth":2})");
  auto* line = s.world.get_mut<PolylineGeometry>(document);
  line->points = {{1, 2}, {3, 4}};
  s.world.dirty.mark_component_changed<PolylineGeometry>(document);
  s.frame();
  sync_shape_stroke_geometry(s.world, document);
  EXPECT_EQ(s.stroke(document).points, (std::vector<Vec2>{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace varkel_plugin_shape::stroke_system
