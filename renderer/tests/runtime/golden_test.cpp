// Test rectangles in every layer drawn through the whole runtime loop.
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_base/testing/paths.hpp>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/reference.hpp>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::testing {
namespace {

using loop::GpuRuntimeLoop;

// Draws five rectangles made in an order unlike their drawing order, then checks the batches, the
// pixels against a stored picture, and a repeat of the frame. Each rectangle overlaps another, so
// a wrong order would show in the image.
TEST(RuntimeLoopImage, LayersZAndChildrenOnLavapipe) {
  varkel_gpu::Gpu& gpu = test_gpu();
  varkel_base::clock::ManualClock clock;
  auto backend = std::make_unique<backend::WgpuBackend>();
  backend->set_clear_color({1.0, 1.0, 1.0, 1.0});
  GpuRuntimeLoop loop(std::move(backend), clock);
  // Set before register_plugin, since the loop initialises a plugin on registration only once it
  // has a context.
  loop.set_gpu_context(gpu::GpuContext::for_board(gpu));
  auto owned = std::make_unique<TestRectPlugin>(&gpu);
  TestRectPlugin* plugin = owned.get();
  loop.register_plugin(std::move(owned));

  VoskWorld world;
  // Back layer: a grey field under everything, though it was made last and has a high z.
  const EntityId red = spawn_rect(world, -50, -50, 60, 60, {1, 0, 0, 1});
  // Red spans -50 to 10 and green -20 to 40 on both axes, so they share the square from -20 to 10,
  // where z decides.
  const EntityId green = spawn_rect(world, -20, -20, 60, 60, {0, 1, 0, 1});
  ASSERT_TRUE(world.insert(green, ZIndex{2, 1}));
  // A child drawn with its parent's z, so above the red square whatever its own z says.
  const EntityId blue = world.spawn(TestRect{{0, 0, 1, 1}}, BoundingBox{{0, 0}, {20, 20}},
                                    Transform{{-30, -30}, {1, 1}, 0}, ZIndex{-5, 1}, Parent{green});
  ASSERT_TRUE(world.insert(red, ZIndex{1, 1}));
  const EntityId overlay = spawn_rect(world, 20, 20, 30, 30, {0.5f, 0.5f, 0, 0.5f});  // premultiplied half yellow
  // The first number is the z and the second the layer: layer 2 puts this above green in layer 1
  // although its z of -100 is far lower.
  ASSERT_TRUE(world.insert(overlay, ZIndex{-100, 2}));
  const EntityId back = spawn_rect(world, -60, -60, 120, 120, {0.5f, 0.5f, 0.5f, 1});
  ASSERT_TRUE(world.insert(back, ZIndex{100, 0}));
  (void)blue;

  varkel_gpu::harness::OffscreenTarget target(gpu, 128, 128);
  PreviewState preview;
  const camera::Camera camera{128.0f, 128.0f, 0.0f, 0.0f, 1.0f};
  const RenderFrame frame = loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, 128, 128);
  EXPECT_EQ(frame.draw_calls, 3u);  // back; red, green and its child; overlay
  // Sizes follow drawing order, so layers 0, 1 and 2 give 1, 3 and 1; the different z values
  // inside layer 1 do not split its batch.
  EXPECT_EQ(plugin->rendered_batch_sizes, (std::vector<std::size_t>{1, 3, 1}));
  auto image = target.read();
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(
      *image, varkel_base::testing::source_path("renderer/tests/references") / "runtime_loop_layers.png"));
  EXPECT_TRUE(gpu.take_errors().empty());

  // A second, unchanged frame draws the same picture from the reused graph.
  (void)loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, 128, 128);
  EXPECT_TRUE(loop.runtime().last_build().graph_reused);
  auto again = target.read();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *image);
}

TEST(RenderIntoFrame, UnknownPluginsAreSkippedOverlaysAreOptionalAndTheCounterCarriesOn) {
  varkel_gpu::Gpu& gpu = test_gpu();
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(gpu));
  RenderRuntime runtime;
  auto owned = std::make_unique<TestRectPlugin>(nullptr);
  TestRectPlugin* plugin = owned.get();
  runtime.register_plugin(std::move(owned));
  varkel_gpu::harness::OffscreenTarget target(gpu, 8, 8);
  const PreviewState preview;
  auto frame = backend.begin_texture_frame(target.colour(), 8, 8);
  ASSERT_TRUE(frame);
  // A start other than zero shows that the runtime carries the frame's counter on instead of
  // resetting it.
  frame->draw_calls = 5;
  RenderBatch unknown;
  unknown.plugin_id = "nobody";
  RenderBatch known;
  known.plugin_id = "test.rect";
  // The unknown batch goes first, so the known one is reached only if the runtime carries on after
  // skipping it.
  const std::vector<RenderBatch> batches{unknown, known};
  EXPECT_EQ(runtime.render_into_frame_opts(backend, *frame, batches, 1.0f, {}, preview, false), 5u);
  EXPECT_EQ(plugin->rendered_batch_sizes.size(), 1u);
  EXPECT_EQ(plugin->overlay_calls, 0);
  // No batches and the overlay flag set: the overlay call alone is made, and it leaves the count
  // at 5.
  EXPECT_EQ(runtime.render_into_frame_opts(backend, *frame, {}, 1.0f, {}, preview, true), 5u);
  EXPECT_EQ(plugin->overlay_calls, 1);
  backend.end_texture_frame(std::move(*frame));
  EXPECT_TRUE(gpu.take_errors().empty());
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
