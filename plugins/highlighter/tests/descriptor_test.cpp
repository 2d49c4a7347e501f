// The highlighter stroke before the selection: options with opacity, changes that keep the
// alpha unless an opacity is given, and bounds that snapshot nothing.
#include <varkel_plugin_highlighter/descriptor.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_highlighter/bounds.hpp>
#include <varkel_plugin_highlighter/factory.hpp>

namespace varkel_plugin_highlighter::descriptor_tests {
namespace {

using components::HighlighterGeometry;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_pen_element::components::StrokeColor;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::components::handles::HandleMode;

// For valid JSON literals only, since the result is dereferenced without a check.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// Covers rounding, clamping and a default in one record: green 0.5 becomes 127.5 of 255 and shows
// as 80 in hex, alpha 1.5 shows as opacity 1.0, and the missing thickness shows as 20.
TEST(HighlighterDescriptor, OptionsShowOpacity) {
  VoskWorld world;
  const EntityId entity = world.spawn_empty();
  ASSERT_TRUE(factory::HighlighterGeometryFactory{}.add_to_entity(world, entity, parse(R"({"color": [1, 0.5, 0, 1.5]})")));
  EXPECT_EQ(*HighlighterElementPluginDescriptor{}.get_options(world, entity),
            parse(R"({"highlighter": {"color": "#FF8000", "opacity": 1.0, "thickness": 20.0}})"));
}

// Each case starts from the default yellow at alpha 0.4. Opacity 0.5 is taken as it is, while 150
// ends at 1 and -3 at 0. An unreadable opacity leaves the alpha alone, even with a valid "alpha"
// beside it, and a malformed colour changes nothing.
TEST(HighlighterDescriptor, ToolbarChanges) {
  const std::vector<std::pair<const char*, StrokeColor>> cases{
      {R"({"highlighter": {"opacity": 40}})", {1, 1, 0, 0.4f}},
      {R"({"alpha": 0.25})", {1, 1, 0, 0.25f}},
      {R"({"stroke": {"opacity": 150}})", {1, 1, 0, 1}},
      {R"({"opacity": -3})", {1, 1, 0, 0}},
      {R"({"opacity": "x", "alpha": 0.25})", {1, 1, 0, 0.4f}},
      {R"({"color": "#FF000080"})", {1, 0, 0, 0.4f}},
      {R"({"color": "#00F", "opacity": 0.5})", {0, 0, 1, 0.5f}},
      {R"({"color": "#FF0000zz"})", {1, 1, 0, 0.4f}},
  };
  for (const auto& [data, color] : cases) {
    SCOPED_TRACE(data);
    // A new world for each case keeps one change from becoming the starting point of the next.
    VoskWorld world;
    const EntityId entity = world.spawn_empty();
    ASSERT_TRUE(factory::HighlighterGeometryFactory{}.add_to_entity(world, entity, parse("{}")));
    const EntityId selected[] = {entity};
    HighlighterElementPluginDescriptor{}.update_selection(world, selected, parse(data));
    EXPECT_EQ(world.get<HighlighterGeometry>(entity)->color, color);
  }
}

TEST(HighlighterBounds, SnapshotNothing) {
  const bounds::HighlighterElementBoundsProvider provider;
  // A provider that began to list its geometry for a move or rotation would fail here.
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::MoveOrRotate), std::vector<std::string>{});
  EXPECT_EQ(provider.resize_handle_mode(), HandleMode::CornersOnly);
}

}  // namespace
}  // namespace varkel_plugin_highlighter::descriptor_tests
