// The highlighter stroke's entry: its descriptor, record, bounds and tool reach a board, in either set.
#include <varkel_plugin_highlighter/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_highlighter/bounds.hpp>

namespace varkel_plugin_highlighter::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Runs the same checks for both sets, each with a fresh registry, so the exact counts show that
// neither set registers anything twice or leaves something out.
TEST(HighlighterBundle, TheDescriptorRenderPluginAndToolReachTheBoard) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    // Asserted rather than expected, because the next line indexes the vector.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), "highlighter");
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "highlighter");
    EXPECT_EQ(registry.tools[0]->shortcut(), "KeyH");
    const auto* descriptor = registry.registrar.plugins.get("highlighter");
    ASSERT_NE(descriptor, nullptr);

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId stroke{3, 1};
    // A record holding only its type must be enough to spawn a stroke, with the registered factory
    // supplying the rest.
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(
        world, stroke, std::vector<Json>{Json{{"type", "highlighter.element.geometry"}}}));
    // Compares pointers: the lookup by entity has to reach the same descriptor object as the
    // lookup by name.
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, stroke), descriptor);
    // The cast gives null for any other provider type, so this checks which provider was chosen
    // and not merely that there is one.
    EXPECT_NE(dynamic_cast<const bounds::HighlighterElementBoundsProvider*>(
                  registry.registrar.bounds.provider_for(world, stroke)),
              nullptr);
  }
}

}  // namespace
}  // namespace varkel_plugin_highlighter::bundle
