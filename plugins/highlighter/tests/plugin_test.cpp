// The highlighter render plugin without a GPU: which strokes it builds again, the stencil
// references a frame hands out, and which strokes a run's footprint finds overlapping.
#include <varkel_plugin_highlighter/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_plugin_highlighter/components.hpp>

namespace varkel_plugin_highlighter::plugin {
namespace {

using components::HighlighterGeometry;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// Follows the plugin's running build count over four prepares of one stroke: an unchanged stroke
// must leave the count alone, and a changed point or colour must raise it by one.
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
  // Stands for one frame. The dirty marks are cleared after the plugin has read them, as otherwise
  // the next call would see the old change again and the counts below would prove nothing.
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
  // The unchanged frame still returns its item; only the build is saved, so the count stays at 1.
  EXPECT_EQ(prepare().size(), 1u);
  EXPECT_EQ(plugin.builds(), 1u);
  ASSERT_TRUE(world.patch<HighlighterGeometry>(entity, [](HighlighterGeometry& g) { g.points[2] = {0, 100}; }));
  (void)prepare();
  EXPECT_EQ(plugin.builds(), 2u);
  // The end of the stroke is found through the chunk's own count, not the size of its segment
  // array. The moved third point must come out as the end of the last own segment.
  const auto& last = plugin.stroke(entity)->data.chunks.back();
  EXPECT_EQ(last.segments[last.own - 1].p3, (Vec2{0, 100}));
  // A change of colour alone, with the points as they were, also counts as a build.
  ASSERT_TRUE(world.patch<HighlighterGeometry>(entity, [](HighlighterGeometry& g) { g.color[3] = 0.2f; }));
  (void)prepare();
  EXPECT_EQ(plugin.builds(), 3u);
}

// A frame has the references 1 to 255, and 0 is not handed out. The 256th call gives 1 again and
// asks for a clear first, since that value was already used in this frame.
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
  // A new frame starts at 1 again although the last one stopped at 2.
  references.begin_frame();
  EXPECT_EQ(references.next().reference, 1u);
}

TEST(HighlighterPlugin, ARunFindsOnlyTheRectanglesThatShareAPixel) {
  using stencil_runs::PixelRect;
  stencil_runs::RunFootprint run;
  run.start(200, 100);
  // A run without rectangles overlaps nothing, not even a rectangle as large as the whole target.
  EXPECT_FALSE(run.overlaps({0, 0, 200, 100}));
  run.add({10, 10, 20, 20});
  run.add({150, 0, 200, 100});  // across many cells, to the target's edge
  run.add({5, 5, 5, 50});       // empty: adds nothing
  struct Case {
    PixelRect rect;
    bool overlaps;
  };
  // Rectangles are half-open: x1 and y1 lie just outside. The rectangle from 10 to 20 ends with
  // pixel 19, so one that starts at 20 misses it and one that starts at 19 shares a pixel.
  const Case cases[] = {
      {{20, 10, 30, 20}, false},  // touches the right edge only
      {{10, 20, 20, 30}, false},  // touches the bottom edge only
      {{19, 19, 21, 21}, true},   // shares pixel (19, 19)
      {{0, 0, 11, 11}, true},
      {{40, 40, 140, 100}, false},
      {{199, 99, 200, 100}, true},  // the far corner
      {{5, 5, 5, 50}, false},       // empty
      {{6, 6, 7, 7}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.overlaps(c.rect), c.overlaps) << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1;
  }
  run.clear();
  EXPECT_FALSE(run.overlaps({0, 0, 200, 100}));
  EXPECT_EQ(stencil_runs::union_of({10, 10, 20, 20}, {0, 30, 5, 40}), (PixelRect{0, 10, 20, 40}));
  // An empty rectangle must not pull the union to the origin: taking plain minima with {0, 0, 0,
  // 0} would give y0 = 0 instead of 30.
  EXPECT_EQ(stencil_runs::union_of({}, {0, 30, 5, 40}), (PixelRect{0, 30, 5, 40}));
}

}  // namespace
}  // namespace varkel_plugin_highlighter::plugin
