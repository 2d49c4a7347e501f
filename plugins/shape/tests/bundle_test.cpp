// The shape kind's entry: its descriptor and records reach a board, and the descriptor
// tells shapes from the other entities that carry a Geometry.
#include <varkel_plugin_shape/bundle.hpp>
#include <varkel_plugin_shape/stroke_system.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;
using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

// Registers the shape bundle into a fresh registry, once for each bundle set, and expects the same
// tool, world system, descriptor and record factories from both. It then spawns entities through
// the factories that were just registered and asks the registered descriptor about them, so the
// two halves of the bundle are tried together. The entities differ in the components they carry,
// and the descriptor's answers must follow from those components alone.
TEST(ShapeBundle, DescriptorRecordsAndCapabilities) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    EXPECT_TRUE(registry.render_plugins.empty());
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "shape");
    ASSERT_EQ(registry.registrar.world_systems.size(), 1u);
    EXPECT_NE(dynamic_cast<const stroke_system::ShapeStrokeSystem*>(registry.registrar.world_systems[0].get()), nullptr);
    ASSERT_EQ(registry.registrar.plugins.descriptors().size(), 1u);
    const auto* descriptor = registry.registrar.plugins.get(kName);
    ASSERT_NE(descriptor, nullptr);
    const auto& components = registry.registrar.components;
    EXPECT_EQ(components.factory("shape")->spawn_priority(), 4);
    // The marker's number is lower than the shape's, and it is applied first: the hidden entity
    // below lists its shape record first and still ends up without the Text capability.
    EXPECT_EQ(components.factory("disable-shape-text")->spawn_priority(), 2);

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId shown{3, 1}, hidden{4, 1}, sticker{5, 1}, other{6, 1};
    ASSERT_TRUE(components.spawn_entity_at(world, shown, std::vector<Json>{Json{{"type", "shape"}, {"text", "hi"}}}));
    ASSERT_TRUE(components.spawn_entity_at(
        world, hidden, std::vector<Json>{Json{{"type", "shape"}}, Json{{"type", "disable-shape-text"}}}));
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, shown), descriptor);
    EXPECT_EQ(descriptor->get_capabilities(world, shown), (Capabilities{Capability::Shape, Capability::Text}));
    EXPECT_EQ(descriptor->get_capabilities(world, hidden), (Capabilities{Capability::Shape}));

    (void)world.spawn_empty_at(sticker);
    // Ownership and capabilities are separate questions. A Geometry is enough for the descriptor
    // to own the sticker, but its EntityType is not a shape's, so it gets no capabilities. The
    // bare entity fails both.
    world.put(sticker, varkel_plugin_shape_element::components::Geometry::circle(10));
    world.put(sticker, varkel_core::components::EntityType{"sticker"});
    EXPECT_TRUE(descriptor->owns_entity(world, sticker));
    EXPECT_TRUE(descriptor->get_capabilities(world, sticker).empty());
    (void)world.spawn_empty_at(other);
    EXPECT_FALSE(descriptor->owns_entity(world, other));
    EXPECT_TRUE(descriptor->get_capabilities(world, other).empty());
  }
}

}  // namespace
}  // namespace varkel_plugin_shape::bundle
