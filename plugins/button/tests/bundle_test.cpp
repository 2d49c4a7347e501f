// The button's entry and its bounds: a "button" record on a board is claimed by the
// descriptor and the plugin, and picked, framed and resized through the button's own bounds
// provider ahead of those of the kinds that draw its parts.
#include <varkel_plugin_button/bundle.hpp>

#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_button/render_plugin.hpp>

namespace varkel_plugin_button::bundle {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Both bundle sets must register the same things, so the whole check runs once for each, with a
// new registry and world every time.
TEST(ButtonBundle, EntryRegistersDescriptorAndPluginAheadOfOtherBounds) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    // An entry of a kind registered earlier that also matches a button.
    const auto earlier = std::make_shared<const BoundsProvider>();
    registry.registrar.bounds.register_for_component<Transform>(earlier);
    // The order matters: the other provider is already registered when the button's bundle
    // arrives, so the bounds checks at the end show that the button's provider wins although it
    // came second.
    register_into(registry, set);

    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), kName);
    // A new plugin starts with its full pass pending, so its first update finds the buttons
    // already in the world without being handed them. The cast relies on the single registered
    // plugin being a ButtonPlugin.
    EXPECT_TRUE(static_cast<plugin::ButtonPlugin&>(*registry.render_plugins[0]).full_update_pending());
    ASSERT_EQ(registry.registrar.plugins.descriptors().size(), 1u);
    // The bundle brings no tool and no world system: folding, hover colour and row placement all
    // run from the plugin's own update.
    EXPECT_TRUE(registry.tools.empty());
    EXPECT_TRUE(registry.registrar.world_systems.empty());
    EXPECT_TRUE(registry.registrar.late_world_systems.empty());

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId button{3, 1}, other{4, 1};
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, button,
                                                              std::vector<Json>{Json{{"type", "button"}, {"x", 5}}}));
    // The counterpart has a Transform but no button marker, so it matches the earlier provider and
    // must be refused by everything that belongs to the button.
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(
        world, other, std::vector<Json>{Json{{"type", "transform"}, {"position", {0, 0}}}}));
    const auto* descriptor = registry.registrar.plugins.get(kName);
    // Compared by address: the lookup by entity has to return the very descriptor that the lookup
    // by name does.
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, button), descriptor);
    EXPECT_EQ(descriptor->get_capabilities(world, button), (Capabilities{Capability::Button}));
    EXPECT_TRUE(descriptor->get_capabilities(world, other).empty());
    EXPECT_TRUE(registry.render_plugins[0]->owns_entity(world, button));
    EXPECT_FALSE(registry.render_plugins[0]->owns_entity(world, other));
    // A button is built from many components, yet it is synced as one record.
    EXPECT_EQ(registry.registrar.components.extract_entity_for_sync(world, button).size(), 1u);

    const BoundsProvider* provider = registry.registrar.bounds.provider_for(world, button);
    ASSERT_NE(provider, nullptr);
    // The button also carries a Transform, so both providers match it, and only precedence
    // decides. The plain entity below still gets the earlier one.
    EXPECT_NE(provider, earlier.get());
    EXPECT_EQ(registry.registrar.bounds.provider_for(world, other), earlier.get());
  }
}

// The record has no size, so the button starts at the default 60 × 32, centred on its origin.
TEST(ButtonBundle, BoundsResizeFromCornersByScaleAndPickTheTurnedBox) {
  PluginBundleRegistry registry;
  register_into(registry, BundleSet::Manifest);
  varkel_core::world::VoskWorld world;
  const varkel_core::entity::EntityId button{3, 1};
  ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, button, std::vector<Json>{Json{{"type", "button"}}}));
  const BoundsProvider& provider = *registry.registrar.bounds.provider_for(world, button);

  EXPECT_TRUE(provider.corner_only_resize());
  EXPECT_EQ(provider.resize_handle_mode(), HandleMode::CornersOnly);
  // A resize writes the scale, not the width and height, and the two axes may differ; the fold
  // turns the scale into a size afterwards.
  EXPECT_FALSE(provider.uses_dimension_resize());
  EXPECT_FALSE(provider.aspect_locked_resize(world, button));
  EXPECT_FALSE(provider.supports_interactive());
  // One "button" record is enough to snapshot either gesture, since it holds the position as well
  // as the size.
  for (const TransformGesture gesture : {TransformGesture::MoveOrRotate, TransformGesture::Resize}) {
    EXPECT_EQ(provider.transform_snapshot_components(gesture), (std::vector<std::string>{"button"}));
  }
  EXPECT_TRUE(provider.handle_edit_snapshot_components().empty());

  // A resize's scale is folded when it ends, so the gesture commits the size shown; a move
  // or a rotation leaves the transform to the plugin's next frame.
  ASSERT_TRUE(world.patch<Transform>(button, [](Transform& t) { t.scale = {1.5f, 1.5f}; }));
  // The move has to be tried before the resize: once the resize has set the scale back to 1, this
  // check could no longer tell whether a move folds.
  provider.finish_transform(world, button, TransformGesture::MoveOrRotate);
  EXPECT_EQ(world.get<Transform>(button)->scale, (varkel_core::Vec2{1.5f, 1.5f}));
  provider.finish_transform(world, button, TransformGesture::Resize);
  EXPECT_EQ(world.get<Transform>(button)->scale, (varkel_core::Vec2{1.0f, 1.0f}));
  // 60 × 1.5 is 90 and 32 × 1.5 is 48, so the half sizes are 45 and 24.
  EXPECT_EQ(*world.get<BoundingBox>(button), (BoundingBox{{-45.0f, -24.0f}, {45.0f, 24.0f}}));

  // A 60 × 32 button turned a quarter: 32 wide and 60 high on the board.
  const Transform turned{{100.0f, 0.0f}, {1.0f, 1.0f}, std::numbers::pi_v<float> / 2.0f, 0.0f};
  // The box is given by hand, because the button in the world is 90 × 48 by now.
  const BoundingBox local{{-30.0f, -16.0f}, {30.0f, 16.0f}};
  // Each point fails if the rotation is ignored. 25 along y is inside the turned half height of 30
  // but outside the unturned 16; 25 along x is outside the turned half width of 16 but inside the
  // unturned 30.
  EXPECT_TRUE(provider.hit_test(turned, local, {100.0f, 25.0f}));
  EXPECT_FALSE(provider.hit_test(turned, local, {125.0f, 0.0f}));
  const BoundingBox placed = provider.world_bounds(turned, local);
  // The cosine of a float quarter turn is not exactly 0, so the sides are compared with a
  // tolerance.
  EXPECT_NEAR(placed.max.x - placed.min.x, 32.0f, 1e-3f);
  EXPECT_NEAR(placed.max.y - placed.min.y, 60.0f, 1e-3f);
}

}  // namespace
}  // namespace varkel_plugin_button::bundle
