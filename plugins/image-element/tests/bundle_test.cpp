// The kind's one entry: the manifest gets the tool, the fallback set does not.
#include <varkel_plugin_image_element/bundle.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_image_element/components.hpp>

namespace varkel_plugin_image_element::bundle {
namespace {

using varkel_base::json::Json;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;
using varkel_core::components::bounds_provider::TransformGesture;

// Runs the same checks for both sets, each on a fresh registry, because only the number of tools
// may differ between them. The trace prints the set's number when a check fails.
TEST(ImageBundle, EntryRegistersTheKind) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    PluginBundleRegistry registry;
    register_into(registry, set);
    ASSERT_EQ(registry.render_plugins.size(), 1u);
    EXPECT_EQ(registry.render_plugins[0]->id(), kName);
    // The render plugin and the descriptor must share one id, as they are two halves of the same
    // kind.
    EXPECT_EQ(registry.registrar.plugins.descriptors()[0]->id(), kName);
    EXPECT_EQ(registry.tools.size(), set == BundleSet::Manifest ? 1u : 0u);
    if (!registry.tools.empty()) {
      EXPECT_EQ(registry.tools[0]->name(), "image");
    }

    varkel_core::world::VoskWorld world;
    // The handle is made up by hand, so the spawn must take the given index and generation rather
    // than choose its own.
    const varkel_core::entity::EntityId entity{3, 1};
    const std::vector<Json> records{Json{{"type", "image.source"}, {"url", "/a.png"}, {"object_key", "k"}}};
    ASSERT_TRUE(registry.registrar.components.spawn_entity_at(world, entity, records));
    const auto* descriptor = registry.registrar.plugins.find_for_entity(world, entity);
    // Compares pointers: the lookup by entity and the lookup by name have to reach the same
    // descriptor.
    ASSERT_EQ(descriptor, registry.registrar.plugins.get(kName));
    // The record has no filename, so this also pins that it comes out as an empty string.
    EXPECT_EQ(descriptor->get_options(world, entity),
              Json::parse(R"({"url": "/a.png", "object_key": "k", "filename": ""})"));
    const auto* bounds = registry.registrar.bounds.provider_for(world, entity);
    ASSERT_NE(bounds, nullptr);
    // A move or rotation has to snapshot the image record alone.
    EXPECT_EQ(bounds->transform_snapshot_components(TransformGesture::MoveOrRotate),
              std::vector<std::string>{"image.source"});
    EXPECT_TRUE(registry.render_plugins[0]->owns_entity(world, entity));
  }
}

}  // namespace
}  // namespace varkel_plugin_image_element::bundle
