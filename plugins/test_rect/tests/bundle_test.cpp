// The kind's one entry registers all of it: a board that names "test.rect" gets a world in
// which a "test.rect" record spawns an entity that the descriptor, the bounds provider and
// the render plugin all claim.
#include <varkel_plugin_test_rect/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_renderer/testing_plugins/test_rect.hpp>

namespace varkel_plugin_test_rect::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

TEST(TestRectBundle, EntryRegistersTheWholeKindInEitherSet) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);

    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), kName);
    ASSERT_EQ(registry.registrar.plugins.descriptors().size(), 1u);
    EXPECT_EQ(registry.registrar.plugins.descriptors()[0]->id(), kName);
    EXPECT_TRUE(registry.tools.empty());
    EXPECT_TRUE(registry.registrar.world_systems.empty());
    EXPECT_TRUE(registry.registrar.late_world_systems.empty());

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId entity{3, 1};
    const std::vector<Json> records{Json{{"type", "test.rect"}, {"colour", {0, 0.5, 1, 1}}},
                                    Json{{"type", "bounds"}, {"size", {10, 20}}}};
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, entity, records));
    ASSERT_NE(world.get<varkel_renderer::testing_plugins::TestRect>(entity), nullptr);
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, entity), registry.registrar.plugins.get(kName));
    EXPECT_NE(registry.registrar.bounds.provider_for(world, entity), nullptr);
    EXPECT_TRUE(registry.render_plugins[0]->owns_entity(world, entity));
  }
}

}  // namespace
}  // namespace varkel_plugin_test_rect::bundle
