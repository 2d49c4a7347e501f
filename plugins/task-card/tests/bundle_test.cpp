// The task card's entry: a "task-card" record on a board is claimed by the descriptor and the
// plugin, in the manifest set and in the fallback set.
#include <varkel_plugin_task_card/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_task_card/components.hpp>

namespace varkel_plugin_task_card::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Each pass of the loop builds its own registry, because registering both sets into one would
// break the counts of exactly one render plugin and one descriptor. Both sets must give the same
// result.
TEST(TaskCardBundle, EntryRegistersDescriptorAndPlugin) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    // ASSERT rather than EXPECT, since the next line indexes element 0 and must not run on an
    // empty list.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), kName);
    ASSERT_EQ(registry.registrar.plugins.descriptors().size(), 1u);

    varkel_core::world::VoskWorld world;
    // The ids are chosen by hand and spawn_entity_at fills them. The second entity holds only a
    // transform, so it shows that the descriptor does not claim whatever stands on the board.
    const varkel_core::entity::EntityId card{3, 1}, other{4, 1};
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, card,
                                                              std::vector<Json>{Json{{"type", "task-card"}, {"x", 5}}}));
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(
        world, other, std::vector<Json>{Json{{"type", "transform"}, {"position", {0, 0}}}}));
    const auto* descriptor = registry.registrar.plugins.get(kName);
    // Compared by pointer: the lookup by entity must lead to the very descriptor that the lookup
    // by name gives.
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, card), descriptor);
    EXPECT_FALSE(descriptor->owns_entity(world, other));
    EXPECT_NE(world.get<components::TaskCard>(card), nullptr);
    // The card holds several components, yet it must go out for sync as a single record.
    EXPECT_EQ(registry.registrar.components.extract_entity_for_sync(world, card).size(), 1u);
  }
}

}  // namespace
}  // namespace varkel_plugin_task_card::bundle
