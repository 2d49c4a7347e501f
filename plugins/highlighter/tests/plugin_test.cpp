// The highlighter render plugin without a GPU: which strokes it builds again, and the stencil
// references a frame hands out.
#include <varkel_plugin_highlighter/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_highlighter/components.hpp>

namespace varkel_plugin_highlighter::plugin {
namespace {

using components::HighlighterGeometry;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

TEST(HighlighterPlugin, OnlyChangedStrokesAreBuiltAgain) {
  HighlighterElementPlugin plugin;
  runtime::VoskWorld world;
  varkel_renderer::gpu::GpuContext no_device;
  const EntityId entity = world.spawn_empty();
  HighlighterGeometry stroke;
  stroke.points = {{0, 0}, {100, 0}, {100, 100}};
  stroke.thickness = 10;
  ASSERT_TRUE(world.insert(entity, BoundingBox(stroke.bounds())));
  ASSERT_TRUE(world.insert(entity, stroke));
  ASSERT_TRUE(world.insert(entity, Transform{}));
  const auto prepare = [&] {
    runtime::PrepareContext context;
    context.gpu = &no_device;
    std::vector<runtime::RenderItem> items;
    const EntityId ids[] = {entity};
    plugin.prepare(world, ids, context, items);
    world.dirty.clear();
    return items;
  };
  EXPECT_EQ(prepare().size(), 1u);
  EXPECT_EQ(prepare().size(), 1u);
  EXPECT_EQ(plugin.builds(), 1u);
  ASSERT_TRUE(world.patch<HighlighterGeometry>(entity, [](HighlighterGeometry& g) { g.points[2] = {0, 100}; }));
  (void)prepare();
  EXPECT_EQ(plugin.builds(), 2u);
  const auto& last = plugin.stroke(entity)->data.chunks.back();
  EXPECT_EQ(last.segments[last.own - 1].p3, (Vec2{0, 100}));
  ASSERT_TRUE(world.patch<HighlighterGeometry>(entity, [](HighlighterGeometry& g) { g.color[3] = 0.2f; }));
  (void)prepare();
  EXPECT_EQ(plugin.builds(), 3u);
}

TEST(HighlighterPlugin, ReferencesRunThroughTheFrameAndWrapAfter255) {
  StencilReferences references;
  references.begin_frame();
  for (std::uint32_t k = 1; k <= 255; ++k) {
    const auto next = references.next();
    EXPECT_EQ(next.reference, k);
    EXPECT_FALSE(next.clear_first);
  }
  const auto wrapped = references.next();
  EXPECT_EQ(wrapped.reference, 1u);
  EXPECT_TRUE(wrapped.clear_first);
  EXPECT_EQ(references.next().reference, 2u);
  references.begin_frame();
  EXPECT_EQ(references.next().reference, 1u);
}

}  // namespace
}  // namespace varkel_plugin_highlighter::plugin
