// The pen stroke's entry: its descriptor, record, bounds and render plugin reach a board, in
// either set.
#include <varkel_plugin_pen_element/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_pen_element/bounds.hpp>

namespace varkel_plugin_pen_element::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Each set fills a fresh registry, so what one registers cannot make the other pass.
TEST(PenBundle, TheDescriptorAndRenderPluginReachTheBoard) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    // An ASSERT, because the next line indexes the first plugin.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), "pen-element");
    EXPECT_TRUE(registry.tools.empty());
    EXPECT_TRUE(registry.registrar.world_systems.empty());
    const auto* descriptor = registry.registrar.plugins.get("pen-element");
    // Without this check, a missing descriptor would equal a null answer from find_for_entity
    // below and the comparison would pass.
    ASSERT_NE(descriptor, nullptr);
    ASSERT_NE(registry.registrar.components.factory("pen.element.geometry"), nullptr);

    varkel_core::world::VoskWorld world;
    const varkel_core::entity::EntityId stroke{3, 1};
    // An empty stroke is enough, since ownership and bounds are looked up here without needing any
    // ink.
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(
        world, stroke, std::vector<Json>{Json{{"type", "pen.element.geometry"}, {"points", Json::array()}}}));
    EXPECT_EQ(registry.registrar.plugins.find_for_entity(world, stroke), descriptor);
    // dynamic_cast gives null both for no provider and for one of another type, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<const bounds::PenElementBoundsProvider*>(registry.registrar.bounds.provider_for(world, stroke)),
              nullptr);
  }
}

}  // namespace
}  // namespace varkel_plugin_pen_element::bundle
