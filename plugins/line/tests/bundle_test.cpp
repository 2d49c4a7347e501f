// The connector kind's entry: its descriptor with the three records in order and its system, in
// both sets, the line tool in the manifest's only; the descriptor owns lines but not a shape's
// outline.
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line/bundle.hpp>
#include <varkel_plugin_line/label_gaps.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_line/tool.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::bundle {
namespace {

using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// Registers the plugin into an empty registry, once for each bundle set, and checks what arrived
// there: tools, systems, records and the descriptor. The descriptor found under kName is then
// asked about four entities of a small world, which shows that ownership is decided by the
// components an entity carries. Both sets go through the same checks except for the tool list.
TEST(LineBundle, DescriptorRecordsAndSystem) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    // Built anew in each round, so the sizes below count what a single register_into call added.
    PluginBundleRegistry registry;
    register_into(registry, set);
    EXPECT_TRUE(registry.render_plugins.empty());
    if (set == BundleSet::Manifest) {
      ASSERT_EQ(registry.tools.size(), 1u);
      EXPECT_EQ(registry.tools[0]->name(), "line");
      EXPECT_EQ(registry.tools[0]->icon(), "minus");
      EXPECT_EQ(registry.tools[0]->shortcut(), std::nullopt);
    } else {
      EXPECT_TRUE(registry.tools.empty());
    }
    ASSERT_EQ(registry.registrar.world_systems.size(), 1u);
    EXPECT_NE(dynamic_cast<const system::LineSystem*>(registry.registrar.world_systems[0].get()), nullptr);
    ASSERT_EQ(registry.registrar.late_world_systems.size(), 1u);
    EXPECT_NE(dynamic_cast<const label_gaps::LineLabelGapSystem*>(registry.registrar.late_world_systems[0].get()),
              nullptr);
    // The pointer is asserted because the ownership checks at the end of the loop call through it.
    const auto* descriptor = registry.registrar.plugins.get(kName);
    ASSERT_NE(descriptor, nullptr);
    // After the core records, which the registrar brings.
    std::vector<std::string_view> types;
    for (const auto& factory : registry.registrar.components.factories()) types.push_back(factory->component_type());
    // Fewer than three types would put end() - 3 before the start of the list, so the size has to
    // stop the test first.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector(types.end() - 3, types.end()), (std::vector<std::string_view>{"line", "line.label", "line.binding"}));

    varkel_core::world::VoskWorld world;
    varkel_core::entity::EntityId line = world.spawn_empty(), polyline = world.spawn_empty(),
                                  outline = world.spawn_empty(), other = world.spawn_empty();
    world.put(line, varkel_plugin_line_element::components::LineGeometry{});
    world.put(polyline, varkel_plugin_line_element::components::PolylineGeometry{});
    // Same geometry as the polyline entity; the circle put on the next line is the one difference,
    // and it alone turns ownership and options off.
    world.put(outline, varkel_plugin_line_element::components::PolylineGeometry{});
    world.put(outline, varkel_plugin_shape_element::components::Geometry::circle(10));
    EXPECT_TRUE(descriptor->owns_entity(world, line));
    EXPECT_TRUE(descriptor->owns_entity(world, polyline));
    EXPECT_FALSE(descriptor->owns_entity(world, outline));
    EXPECT_FALSE(descriptor->owns_entity(world, other));
    EXPECT_NE(descriptor->get_options(world, line), std::nullopt);
    EXPECT_EQ(descriptor->get_options(world, outline), std::nullopt);
    EXPECT_TRUE(descriptor->get_capabilities(world, line).empty());
  }
}

}  // namespace
}  // namespace varkel_plugin_line::bundle
