// The pen stroke before the selection: options and toolbar changes, and the bounds answers.
#include <varkel_plugin_pen_element/descriptor.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_pen_element/bounds.hpp>
#include <varkel_plugin_pen_element/factory.hpp>

namespace varkel_plugin_pen_element::descriptor_tests {
namespace {

using components::PenGeometry;
using components::StrokeColor;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The result is dereferenced unchecked, so callers must pass valid JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// A world with a descriptor, so that a test can build strokes from records and send toolbar
// changes as text.
struct StrokeWorld {
  VoskWorld world;
  PenElementPluginDescriptor descriptor;

  EntityId stroke(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory::PenGeometryFactory{}.add_to_entity(world, entity, parse(record)));
    // Building the stroke marks components as changed; clearing that leaves just the marks of the
    // change under test.
    world.dirty.clear();
    return entity;
  }
  // The entity must hold a PenGeometry, because the pointer is dereferenced without a check.
  const PenGeometry& geometry(EntityId entity) const { return *world.get<PenGeometry>(entity); }
  void update(EntityId entity, std::string_view data) {
    const EntityId selected[] = {entity};
    descriptor.update_selection(world, selected, parse(data));
  }
};

// The alpha of 0.5 shows whether a change touched it: an accepted colour without alpha sets 1, a
// refused one leaves 0.5.
constexpr const char* kBlack = R"({"points": [[0, 0], [10, 0]], "color": [0, 0, 0, 0.5], "thickness": 2})";

TEST(PenDescriptor, OptionsShowColourAndThickness) {
  StrokeWorld w;
  const EntityId orange = w.stroke(R"({"points": [[0, 0]], "color": [1, 0.5, 0, 0.3], "thickness": 4})");
  // 0.5 * 255 is 127.5, which rounds to 128, or 80 in hex. The comparison covers the whole object,
  // so it also proves that the alpha of 0.3 is not shown as an opacity.
  EXPECT_EQ(*w.descriptor.get_options(w.world, orange), parse(R"({"pen": {"color": "#FF8000", "thickness": 4.0}})"));
  // Channels outside 0..1 are clamped for display: -1 shows as 00 and 2 as FF. The record has no
  // points, which must not prevent the options.
  const EntityId clamped = w.stroke(R"({"color": [-1, 2, 0.5, 1]})");
  EXPECT_EQ((*w.descriptor.get_options(w.world, clamped))["pen"]["color"], "#00FF80");
  // An entity without pen geometry has no options and is not owned.
  const EntityId bare = w.world.spawn_empty();
  EXPECT_FALSE(w.descriptor.get_options(w.world, bare));
  EXPECT_FALSE(w.descriptor.owns_entity(w.world, bare));
  EXPECT_TRUE(w.descriptor.owns_entity(w.world, orange));
}

// Each case gives the update and the colour and thickness expected afterwards, starting from
// kBlack. A refused value must leave its field exactly as it was.
TEST(PenDescriptor, ToolbarChanges) {
  struct Case {
    const char* data;
    StrokeColor color;
    float thickness;
  };
  // Among the colours, 80 in the last two digits is alpha 128 / 255, and five digits or a non-hex
  // digit are refused. For thickness, 1e30 still fits a float and is clamped to 1000, while 1e39
  // does not and is ignored. The opacity case changes nothing, since the pen does not read that
  // field.
  const std::vector<Case> cases{
      {R"({"pen": {"color": "  #00ff00 "}})", {0, 1, 0, 1}, 2},
      {R"({"stroke": {"color": "#00ff0080"}})", {0, 1, 0, 128.0f / 255.0f}, 2},
      {R"({"color": "#abc"})", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}, 2},
      {R"({"color": "##aabbcc"})", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}, 2},
      {R"({"color": "#12345"})", {0, 0, 0, 0.5f}, 2},
      {R"({"color": "#zz0000"})", {0, 0, 0, 0.5f}, 2},
      {R"({"color": "#ÿÿÿ"})", {0, 0, 0, 0.5f}, 2},
      {R"({"color": 255})", {0, 0, 0, 0.5f}, 2},
      // "pen" wins over "stroke", which wins over the data itself.
      {R"({"pen": {"thickness": 5}, "stroke": {"thickness": 6}, "thickness": 7})", {0, 0, 0, 0.5f}, 5},
      {R"({"stroke": {"thickness": 6}, "thickness": 7})", {0, 0, 0, 0.5f}, 6},
      // Thickness within [0.5, 1000]; beyond the float range it stays.
      {R"({"thickness": 0})", {0, 0, 0, 0.5f}, 0.5f},
      {R"({"thickness": -4})", {0, 0, 0, 0.5f}, 0.5f},
      {R"({"thickness": 1e30})", {0, 0, 0, 0.5f}, 1000},
      {R"({"thickness": 1e39})", {0, 0, 0, 0.5f}, 2},
      {R"({"thickness": "9"})", {0, 0, 0, 0.5f}, 2},
      {R"({"opacity": 0.1})", {0, 0, 0, 0.5f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // A new world for each case keeps one change from reaching the next.
    StrokeWorld w;
    const EntityId entity = w.stroke(kBlack);
    w.update(entity, c.data);
    EXPECT_EQ(w.geometry(entity).color, c.color);
    EXPECT_EQ(w.geometry(entity).thickness, c.thickness);
  }
}

TEST(PenDescriptor, ChangesSkipLockedStrokesAndRefreshTheBox) {
  StrokeWorld w;
  const EntityId locked = w.stroke(kBlack);
  w.world.put(locked, varkel_core::components::Locked{});
  const EntityId open = w.stroke(kBlack);
  const EntityId other = w.world.spawn_empty();
  // The locked stroke and the bare entity come first, so the update must pass over both and still
  // reach the open one.
  const EntityId selected[] = {locked, other, open};
  w.descriptor.update_selection(w.world, selected, parse(R"({"thickness": 6})"));
  EXPECT_EQ(w.geometry(locked).thickness, 2);
  EXPECT_EQ(w.geometry(open).thickness, 6);
  // The ink runs from x 0 to 10 at y 0, and half of the new thickness of 6 adds 3 on every side.
  EXPECT_EQ(*w.world.get<BoundingBox>(open), (BoundingBox{{-3, -3}, {13, 3}}));
  EXPECT_TRUE(w.world.dirty.is_component_changed<PenGeometry>(open));
  EXPECT_TRUE(w.world.dirty.is_component_changed<BoundingBox>(open));
  // Checks that the locked stroke is not even marked as changed, beyond keeping its thickness.
  EXPECT_FALSE(w.world.dirty.is_component_changed<PenGeometry>(locked));
}

TEST(PenBounds, OneBoxResizedFromItsCorners) {
  const bounds::PenElementBoundsProvider provider;
  // A diagonal stroke is hit anywhere in its box, far from its ink too.
  const BoundingBox diagonal{{-1, -1}, {11, 11}};
  EXPECT_TRUE(provider.hit_test(Transform{}, diagonal, {10.5f, -0.5f}));
  // x 11.5 lies just past the box's edge at 11, so the hit area has no extra margin of that size.
  EXPECT_FALSE(provider.hit_test(Transform{}, diagonal, {11.5f, 0}));
  // Scaled and turned about the box's centre, then moved.
  const Transform turned{{100, 0}, {2, 1}, static_cast<float>(M_PI / 2), 0};
  // The 10 by 4 box has its centre at (5, 2). Scaling x by 2 makes it 20 by 4, the quarter turn
  // makes that 4 by 20, and the move puts the centre at (105, 2), hence x 103 to 107 and y -8 to
  // 12.
  const BoundingBox world = provider.world_bounds(turned, {{0, 0}, {10, 4}});
  EXPECT_NEAR(world.min.x, 103, 1e-4);
  EXPECT_NEAR(world.max.x, 107, 1e-4);
  EXPECT_NEAR(world.min.y, -8, 1e-4);
  EXPECT_NEAR(world.max.y, 12, 1e-4);
  EXPECT_TRUE(provider.hit_test(turned, {{0, 0}, {10, 4}}, {106, 11}));
  EXPECT_EQ(provider.rotation_pivot(turned, {{0, 0}, {10, 4}}), (Vec2{105, 2}));
  const auto selection = provider.selection_bounds(turned, {{0, 0}, {10, 4}});
  // The selection box is scaled and moved but not turned: 20 by 4 about (105, 2). The rotation is
  // reported beside it.
  EXPECT_EQ(selection.bounds, (BoundingBox{{95, 0}, {115, 4}}));
  EXPECT_EQ(selection.rotation, turned.rotation);

  // Both axes get one factor, so the stroke keeps its proportions: 2 and 8 give 4, their geometric
  // mean, where the plain average would be 5. With -2 for x, both factors come out negative.
  EXPECT_EQ(provider.resize_scale({2, 8}, ResizeAxis::Both), (Vec2{4, 4}));
  EXPECT_EQ(provider.resize_scale({-2, 8}, ResizeAxis::Both), (Vec2{-4, -4}));
  EXPECT_TRUE(provider.corner_only_resize());
  EXPECT_EQ(provider.resize_handle_mode(), HandleMode::CornersOnly);
  EXPECT_FALSE(provider.scales_offset_in_group_resize());
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::MoveOrRotate),
            std::vector<std::string>{"pen.element.geometry"});
}

}  // namespace
}  // namespace varkel_plugin_pen_element::descriptor_tests
