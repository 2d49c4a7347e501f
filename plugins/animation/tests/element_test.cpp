// The animation record, tool and picture-fitted bounds, without a GPU.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_animation/components.hpp>
#include <varkel_plugin_animation/descriptor.hpp>
#include <varkel_plugin_animation/fetch.hpp>
#include <varkel_plugin_animation/tool.hpp>

namespace varkel_plugin_animation {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using components::Animation;
using components::AnimationLinks;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::testing::held;

// World, registry and one entity that a test drives through the factory registered as "animation",
// the way a saved record would reach it. The entity initializer calls world.spawn_empty(), so
// world must stay declared above entity. The constructor body runs after both, which leaves the
// entity without components until add() is called.
struct AnimationWorld {
  varkel_core::world::VoskWorld world;
  ComponentRegistry registry;
  varkel_core::entity::EntityId entity = world.spawn_empty();
  AnimationWorld() { AnimationPluginDescriptor{}.register_components(registry); }
  // Looks the factory up by name on each call and dereferences it unchecked, so
  // register_components must have registered "animation" first.
  const varkel_core::component_registry::ComponentFactory& factory() const { return *registry.factory("animation"); }
  // Hands back the factory's own result, so a test can read the error text as well as the success.
  varkel_core::component_registry::ComponentResult add(const char* text) {
    return factory().add_to_entity(world, entity, Json::parse(text));
  }
  // Builds the record from the components as they are now, not from the text given to add(). The
  // result is dereferenced, so the entity must still carry its Animation.
  Json written() const { return *factory().to_value(world, entity); }
};

TEST(AnimationRecord, ReadsDefaultsAndWritesOnlyWhatDiffers) {
  AnimationWorld w;
  ASSERT_TRUE(w.add(R"({"type": "animation", "filePath": "cat.json"})").has_value());
  EXPECT_EQ(*w.world.get<Animation>(w.entity), (Animation{"cat.json", 0.0f, 1.0f, 60.0f, true, true}));
  EXPECT_EQ(*w.world.get<Transform>(w.entity), (Transform{{0, 0}, {1, 1}, 0.0f, 0.0f}));
  // The default size of 200 becomes a box reaching 100 to each side of the origin: the stored
  // bounds are local and centred on the entity.
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity)->min, (Vec2{-100, -100}));
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity)->max, (Vec2{100, 100}));
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{0, varkel_core::components::z_index::kNormalLayer}));
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "animation");
  EXPECT_NE(w.world.get<AnimationLinks>(w.entity), nullptr);
  // Type, path, x, y and size are written even at their defaults. Speed, targetFps, looping,
  // playing and zIndex are absent here because they hold their default values.
  EXPECT_EQ(w.written(), Json::parse(R"({"type": "animation", "filePath": "cat.json", "x": 0, "y": 0, "size": 200})"));

  // Removing the element leaves its kind.
  ASSERT_TRUE(w.factory().remove_from_entity(w.world, w.entity).has_value());
  EXPECT_EQ(w.world.get<Animation>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_NE(w.world.get<EntityType>(w.entity), nullptr);
}

TEST(AnimationRecord, ReadsEachKeyByItsRule) {
  struct Case {
    const char* record;
    // Half of the record's size, since the box is centred: "size": 300 must give a max corner of
    // (150, 150).
    float half_size;
    Vec2 scale;
    std::int32_t z;
    bool playing;
  };
  // A value that fails its rule falls back to the default instead of failing the record. Sizes -5
  // and 0 are not positive and 1e39 is beyond the float range, so all three give 200, half of
  // which is 100. The number 0 is no boolean, so playing stays true; a scale needs both numbers;
  // zIndex 2.5 is not whole. 4294967295 is whole but wraps to -1 in 32 bits.
  const Case cases[] = {
      {R"({"filePath": "a", "size": 300})", 150, {1, 1}, 0, true},
      {R"({"filePath": "a", "size": -5})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "size": 1e39})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "size": 0})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "playing": 0})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "playing": false})", 100, {1, 1}, 0, false},
      {R"({"filePath": "a", "scale": [2]})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "scale": [2, 3]})", 100, {2, 3}, 0, true},
      {R"({"filePath": "a", "zIndex": 2.5})", 100, {1, 1}, 0, true},
      {R"({"filePath": "a", "zIndex": 4294967295})", 100, {1, 1}, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // A new world for each row, so no component from an earlier record can hide a missing default.
    AnimationWorld w;
    ASSERT_TRUE(w.add(c.record).has_value());
    EXPECT_EQ(w.world.get<BoundingBox>(w.entity)->max, (Vec2{c.half_size, c.half_size}));
    EXPECT_EQ(w.world.get<Transform>(w.entity)->scale, c.scale);
    EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, c.z);
    EXPECT_EQ(w.world.get<Animation>(w.entity)->playing, c.playing);
  }
  // An absent path and one of the wrong type give the same error.
  for (const char* missing : {R"({"type": "animation"})", R"({"filePath": 5})"}) {
    AnimationWorld w;
    const auto added = w.add(missing);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().text, "Missing 'filePath' field");
    // A refused record leaves nothing behind, not even the kind, so the path has to be checked
    // before the first component is inserted.
    EXPECT_EQ(w.world.get<Animation>(w.entity), nullptr);
    EXPECT_EQ(w.world.get<EntityType>(w.entity), nullptr);
  }

  AnimationWorld w;
  // Speed 1.0005 is close enough to 1 to count as the default and is left out below, while 1.01 is
  // written. Rotation and scale are given here but do not come back in the written record.
  ASSERT_TRUE(w.add(R"({"filePath": "a", "size": 300, "speed": 1.0005, "targetFps": 24, "looping": false,
                        "playing": false, "zIndex": 3, "rotation": 1, "scale": [2, 2]})")
                  .has_value());
  EXPECT_EQ(w.written(), Json::parse(R"({"type": "animation", "filePath": "a", "x": 0, "y": 0, "size": 300,
                                        "targetFps": 24, "looping": false, "playing": false, "zIndex": 3})"));
  w.world.get_mut<Animation>(w.entity)->speed = 1.01f;
  // Speed is held as a float, and 1.01f widened to double is not exactly 1.01, hence the
  // tolerance.
  EXPECT_NEAR(w.written().at("speed").get<double>(), 1.01, 1e-6);
}

TEST(AnimationRecord, APlacedElementKeepsItsPlacementAndLinksWhenItsRecordIsReplaced) {
  AnimationWorld w;
  // The Transform is there before the record is added, so the record's x 7 and y 8 must not move
  // it.
  ASSERT_TRUE(w.world.insert(w.entity, Transform{{40, 50}, {1, 1}, 0.5f, 0.0f}).has_value());
  ASSERT_TRUE(w.add(R"({"filePath": "a", "x": 7, "y": 8})").has_value());
  EXPECT_EQ(w.world.get<Transform>(w.entity)->position, (Vec2{40, 50}));

  w.world.get_mut<AnimationLinks>(w.entity)->link = varkel_core::components::entity_link::EntityLink{"https://x"};
  // Replacing the record swaps the path and the box (size 50 gives 25 each way) but ignores x,
  // since the entity already has a Transform. The links are kept too, although the new record
  // names none.
  ASSERT_TRUE(w.factory().set_on_entity(w.world, w.entity, Json::parse(R"({"filePath": "b", "x": 1, "size": 50})")));
  EXPECT_EQ(*w.world.get<Transform>(w.entity), (Transform{{40, 50}, {1, 1}, 0.5f, 0.0f}));
  EXPECT_EQ(w.world.get<AnimationLinks>(w.entity)->link->link_url, "https://x");
  EXPECT_EQ(w.world.get<Animation>(w.entity)->file_path, "b");
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity)->max, (Vec2{25, 25}));

  // Both spellings of a position move by the offset: x and y, and the two numbers of the array.
  Json pasted = Json::parse(R"({"x": 10, "y": 20, "position": [1, 2]})");
  w.factory().apply_paste_offset(pasted, 5, 5);
  EXPECT_EQ(pasted, Json::parse(R"({"x": 15.0, "y": 25.0, "position": [6.0, 7.0]})"));
}

using ToolHarness = varkel_core::testing::ToolHarness<tool::AnimationTool>;

// Press at the origin, move, release; only the release's response is returned, as that is where
// the spawn request appears. Starting at (0, 0) makes x and y the extent of the drag as well as
// its end. The tool needs a file path beforehand, or nothing is spawned.
tool::ToolResponse release_after_drag(ToolHarness& h, float x, float y) {
  (void)h.at(0, 0, tool_input::PointerDown{});
  (void)h.at(x, y, held(1));
  return h.at(x, y, tool_input::PointerUp{});
}

TEST(AnimationTool, PlacesASquareByDragOrClickAndHandsBackToSelect) {
  ToolHarness h;
  // With no file chosen the press is still taken, but the release places nothing and is not
  // consumed.
  EXPECT_TRUE(h.at(0, 0, tool_input::PointerDown{}).consumed);
  EXPECT_FALSE(h.at(0, 0, tool_input::PointerUp{}).consumed);

  h.tool.apply_options(Json::parse(R"({"filePath": "cat.json"})"));
  // A path that is not a string leaves the earlier one in place, as the spawned record below
  // shows.
  h.tool.apply_options(Json::parse(R"({"filePath": 3})"));
  const auto dragged = release_after_drag(h, 300, 100);
  ASSERT_EQ(dragged.spawn_requests.size(), 1u);
  // The drag covers 300 by 100. The longer side becomes the size of the square, and its centre is
  // the middle of the drag, (150, 50), so the square reaches past the dragged rectangle
  // vertically.
  EXPECT_EQ(dragged.spawn_requests[0].components[0],
            Json::parse(R"({"type": "animation", "x": 150, "y": 50, "size": 300, "filePath": "cat.json"})"));
  EXPECT_TRUE(dragged.spawn_requests[0].select);
  EXPECT_FALSE(dragged.spawn_requests[0].enter_interactive);
  EXPECT_EQ(dragged.switch_tool, std::optional<std::string>("select"));

  // Up to and including 20 on both sides counts as a click and gives the default size 200. One
  // side above 20 is enough for a drag: 20.5 by 0 gives a square of 20.5.
  const std::pair<Vec2, float> sizes[] = {{{15, 18}, 200}, {{20, 20}, 200}, {{20.5f, 0}, 20.5f}};
  for (const auto& [to, size] : sizes) {
    const auto response = release_after_drag(h, to.x, to.y);
    ASSERT_EQ(response.spawn_requests.size(), 1u);
    EXPECT_EQ(response.spawn_requests[0].components[0].at("size").get<double>(), size) << to.x;
  }
  // A click centres the element on the release point, x 15, not on the middle of the small
  // movement, which would be 7.5.
  EXPECT_EQ(release_after_drag(h, 15, 18).spawn_requests[0].components[0].at("x").get<double>(), 15.0);
}

TEST(AnimationTool, EscapeCancelsTheDragAndItsOverlay) {
  ToolHarness h;
  h.tool.apply_options(Json::parse(R"({"filePath": "cat.json"})"));
  (void)h.at(10, 10, tool_input::PointerDown{});
  (void)h.at(100, 60, held(1));
  (void)h.tool.update(h.ctx);
  ASSERT_EQ(h.preview.overlays.size(), 1u);
  // The rectangle holds two corners, the press and the current point, not a width and height. It
  // shows the raw drag, not the square that would be placed.
  EXPECT_EQ(h.preview.overlays[0], varkel_core::preview::OverlayPrimitive(varkel_core::preview::WorldRect{10, 10, 100, 60}));
  tool_input::KeyDown escape;
  escape.key = "Escape";
  const auto cancelled = h.at(100, 60, escape);
  EXPECT_TRUE(cancelled.consumed);
  EXPECT_TRUE(cancelled.spawn_requests.empty());
  EXPECT_EQ(cancelled.switch_tool, std::optional<std::string>("select"));
  (void)h.tool.update(h.ctx);
  // The overlay goes away on the next update after Escape, and the release that follows finds no
  // drag to finish.
  EXPECT_TRUE(h.preview.overlays.empty());
  EXPECT_FALSE(h.at(100, 60, tool_input::PointerUp{}).consumed);
}

TEST(AnimationBounds, HitsFollowThePictureOnceTheCompositionSizeIsKnown) {
  AnimationWorld w;
  // Composition sizes are stored by path outside the world, so a name used nowhere else here keeps
  // this case from sharing a size with another.
  ASSERT_TRUE(w.add(R"({"filePath": "bounds-test-wide.json"})").has_value());
  const AnimationBoundsProvider bounds;
  const BoundingBox box = *w.world.get<BoundingBox>(w.entity);
  // A copy: the rotation set on it later never reaches the world, so the provider has to use the
  // transform it is handed.
  Transform transform = *w.world.get<Transform>(w.entity);
  const auto hit = [&](Vec2 p) { return bounds.hit_test_geometry(transform, box, w.world, w.entity, p, 1.0f); };

  // Unknown size: the whole box.
  EXPECT_TRUE(hit({0, -60}));
  // Fitting 400 × 200 into the 200 × 200 box scales by min(0.5, 1) = 0.5 and leaves a picture of
  // 200 × 100. It spans y from -50 to 50, so -60 is now a miss though still inside the box.
  fetch::store_composition_dimensions("bounds-test-wide.json", 400, 200);
  EXPECT_FALSE(hit({0, -60}));
  EXPECT_TRUE(hit({0, -40}));
  EXPECT_TRUE(hit({0, -50}));  // the border
  const auto selection = bounds.selection_bounds_with_world(transform, box, w.world, w.entity);
  EXPECT_EQ(selection.bounds.min, (Vec2{-100, -50}));
  EXPECT_EQ(selection.bounds.max, (Vec2{100, 50}));

  // A quarter turn swaps the picture's extents: 50 to each side across, 100 up and down.
  transform.rotation = std::numbers::pi_v<float> / 2.0f;
  EXPECT_TRUE(hit({0, -90}));
  EXPECT_FALSE(hit({-60, 0}));
  EXPECT_TRUE(hit({-40, 0}));

  // A size from a file that cannot be fitted counts as unknown.
  fetch::store_composition_dimensions("bounds-test-wide.json", 400, 0);
  // Back to the whole box: 90 to the left is outside the turned picture's 50 but within the box's
  // 100.
  EXPECT_TRUE(hit({-90, 0}));
}

}  // namespace
}  // namespace varkel_plugin_animation
