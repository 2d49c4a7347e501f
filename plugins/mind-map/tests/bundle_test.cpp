// The mind map's entry: its descriptor, plugin, record, bounds and tool reach a board, in
// either set.
#include <varkel_plugin_mind_map/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_mind_map/bounds.hpp>

namespace varkel_plugin_mind_map::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Fills a fresh registry for each set, then follows one entity through it: the registered
// component factories spawn it from JSON, and the plugin and bounds lookups must then claim that
// same entity.
TEST(MindMapBundle, EverythingOfTheKindReachesTheBoard) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    // An ASSERT, since the next line indexes the list; a second plugin would fail here too.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), "mindmap-node");
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "mindmap");
    const auto* descriptor = registry.registrar.plugins.get(kName);
    ASSERT_NE(descriptor, nullptr);
    const auto* factory = registry.registrar.components.factory("mindmap.node");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->entity_kind(), "mindmap-node");
    // Compared as a vector, so the order counts as well as the names.
    EXPECT_EQ(factory->ref_fields(), (std::vector<std::string_view>{"root", "parent"}));

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId node{3, 1};
    // The node's record carries nothing but its type, so a record with no other fields has to
    // load.
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(
        world, node, std::vector<Json>{Json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}},
                                       Json{{"type", "mindmap.node"}}}));
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, node), descriptor);
    // The cast gives null both for no provider and for one of another type, so one check covers
    // both.
    EXPECT_NE(dynamic_cast<const bounds::MindMapNodeBoundsProvider*>(registry.registrar.bounds.provider_for(world, node)),
              nullptr);
  }
}

}  // namespace
}  // namespace varkel_plugin_mind_map::bundle
