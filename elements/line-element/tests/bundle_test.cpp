// The kind's one entry: a "line.element.geometry" or "line.element.polyline" record spawns
// an entity that the descriptor, a bounds provider and the render plugin all claim.
#include <varkel_plugin_line_element/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

TEST(LineElementBundle, EntryRegistersTheWholeKind) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    // A fresh registry for each set, so the exact counts below show that either set registers the
    // whole kind by itself.
    PluginBundleRegistry registry;
    register_into(registry, set);
    // ASSERT rather than EXPECT, because the next line indexes the first element; the descriptors
    // below are guarded the same way.
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), kName);
    ASSERT_EQ(registry.registrar.plugins.descriptors().size(), 1u);
    EXPECT_EQ(registry.registrar.plugins.descriptors()[0]->id(), kName);
    EXPECT_TRUE(registry.tools.empty());
    EXPECT_TRUE(registry.registrar.world_systems.empty());

    varkel_core::world::VoskWorld world;
    // Both records leave fields out, such as startY, so spawning must accept partial input.
    const Json records[] = {Json{{"type", "line.element.geometry"}, {"startX", 0}, {"endX", 50}},
                            Json{{"type", "line.element.polyline"}, {"points", {{0, 0}, {10, 10}, {20, 0}}}}};
    // Ids follow the order of the records: the geometry becomes entity 3 and the polyline entity
    // 4, which the lookups after the loop rely on.
    std::uint32_t index = 3;
    for (const Json& record : records) {
      const varkel_core::entity::EntityId entity{index++, 1};
      // Stops the test on failure, since the provider and ownership checks need the components in
      // place.
      ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, entity, std::vector<Json>{record}));
      EXPECT_NE(registry.registrar.bounds.provider_for(world, entity), nullptr);
      EXPECT_TRUE(registry.render_plugins[0]->owns_entity(world, entity));
    }
    EXPECT_NE(world.get<components::LineGeometry>(varkel_core::entity::EntityId{3, 1}), nullptr);
    EXPECT_NE(world.get<components::PolylineGeometry>(varkel_core::entity::EntityId{4, 1}), nullptr);
  }
}

}  // namespace
}  // namespace varkel_plugin_line_element::bundle
