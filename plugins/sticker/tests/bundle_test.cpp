// The sticky note's entry: its descriptor, plugin, records, bounds and both tools reach a
// board, in either set.
#include <varkel_plugin_sticker/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_plugin_sticker/reaction_system.hpp>

namespace varkel_plugin_sticker::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Registers the bundle into an empty registry for each set and expects the same outcome, so a part
// added to only one of them fails here.
TEST(StickerBundle, EverythingOfTheKindReachesTheBoard) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    // The counts are asserted before any indexing, which also catches a part registered twice.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), "sticker");
    ASSERT_EQ(registry.tools.size(), 2u);
    EXPECT_EQ(registry.tools[0]->name(), "sticker");
    EXPECT_EQ(registry.tools[1]->name(), "sticker-stack");
    ASSERT_EQ(registry.registrar.world_systems.size(), 1u);
    // The cast checks the concrete type, as the registry holds its systems through a base pointer.
    EXPECT_NE(dynamic_cast<const reaction::StickerReactionSystem*>(registry.registrar.world_systems[0].get()), nullptr);
    const auto* descriptor = registry.registrar.plugins.get(kName);
    ASSERT_NE(descriptor, nullptr);
    const auto* factory = registry.registrar.components.factory("sticker");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->spawn_priority(), 10);
    EXPECT_EQ(factory->entity_kind(), "sticker");
    EXPECT_EQ(factory->extractable_components(), (std::vector<std::string_view>{"sticker", "layout-item"}));

    // A note is spawned from the barest record, holding just its type, to show that the registered
    // parts work together: the factory builds it, and then the descriptor, bounds provider and
    // render plugin must all recognise that entity.
    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId note{3, 1};
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, note,
                                                              std::vector<Json>{Json{{"type", "sticker"}}}));
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, note), descriptor);
    EXPECT_NE(dynamic_cast<const bounds::StickerBoundsProvider*>(registry.registrar.bounds.provider_for(world, note)),
              nullptr);
    EXPECT_TRUE(registry.render_plugins[0]->owns_entity(world, note));
  }
}

}  // namespace
}  // namespace varkel_plugin_sticker::bundle
