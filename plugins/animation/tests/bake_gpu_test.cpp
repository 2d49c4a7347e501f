// A baked composition uploaded on both back ends, and refused before any allocation when the
// device cannot hold its arrays.
#include <varkel_plugin_animation/renderer_sdf/upload.hpp>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/test_gpu.hpp>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

using namespace lottie;

// Bakes a red 40 by 40 square centred in a 100 by 100 composition. Layer and composition end at
// the same frame, so the square shows throughout. The result is dereferenced unchecked, so the
// bake must succeed.
BakedComposition baked_square(float frames) {
  Composition c;
  c.width = 100.0f;
  c.height = 100.0f;
  c.out_point = frames;
  Layer layer;
  layer.out_point = frames;
  layer.content = Shapes{{ShapeGroup{"", {Rect{{Vec2{50, 50}}, {Vec2{40, 40}}, {0.0f}},
                                         Fill{{Color{1, 0, 0}}, {100.0f}, 1}},
                                     std::nullopt}}};
  c.layers.push_back(layer);
  return *bake_composition(c);
}

TEST(AnimationUpload, BothBackEndsHoldTheArrays) {
  const BakedComposition baked = baked_square(3.0f);
  for (const auto backend : {varkel_renderer::gpu::Backend::WebGPU, varkel_renderer::gpu::Backend::WebGL2}) {
    auto context = varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
    // Only the context's backend field changes, so both upload paths run on the same test device.
    context.backend = backend;
    const auto gpu = create_composition_gpu(baked, context);
    ASSERT_TRUE(gpu) << message(gpu.error());
    EXPECT_TRUE(gpu->uniforms);
    EXPECT_EQ(gpu->frame_count, 3u);
    EXPECT_EQ(gpu->data_textures, backend == varkel_renderer::gpu::Backend::WebGL2);
    if (gpu->data_textures) {
      EXPECT_EQ(gpu->textures[0].count, baked.curves.size());
      // The count is in records, not texels, although each path takes three texels.
      EXPECT_EQ(gpu->textures[1].count, baked.paths.size());
      EXPECT_EQ(gpu->textures[2].count, 3u);
      EXPECT_EQ(gpu->textures[3].count, baked.grid.size());
    } else {
      for (const auto& buffer : gpu->buffers) EXPECT_TRUE(buffer);
    }
  }
  auto small = varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
  // The square's outline has four curves of three points, at 8 bytes a point at least 96 bytes,
  // which exceeds 64. Curves are checked first, so they are the array named.
  small.limits.max_storage_buffer_binding_size = 64;
  const auto refused = create_composition_gpu(baked, small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "the device cannot hold the curves");
}

}  // namespace
}  // namespace varkel_plugin_animation::renderer_sdf
