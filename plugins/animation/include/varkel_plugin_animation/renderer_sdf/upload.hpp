#pragma once
// A baked composition on the GPU: its uniform block and its four arrays (curves, paths,
// frames, grid) as read-only storage buffers, or as data textures 2048 texels wide where the
// back end has no storage buffers. Nothing is allocated for arrays the device cannot hold.
#include <array>
#include <expected>

#include <varkel_gpu/handle.hpp>
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_animation::renderer_sdf {

// 32 bytes: the anti-aliasing width (1), padding, the composition's size, padding.
struct SdfUniforms {
  float aa_width = 1.0f;
  float padding0 = 0.0f;
  std::array<float, 2> composition_size{};
  std::array<float, 4> padding1{};
};
static_assert(sizeof(SdfUniforms) == 32);

struct SdfCompositionGpu {
  varkel_gpu::Buffer uniforms;
  // Storage back end: curves, paths, frames, grid.
  std::array<varkel_gpu::Buffer, 4> buffers;
  // Data-texture back end, in the same order.
  std::array<varkel_renderer::data_texture::DataTexture, 4> textures;
  bool data_textures = false;
  // Binds the uniforms and the arrays at group 1; made by the pipeline that draws them.
  varkel_gpu::BindGroup bind_group;
  // The baked window: frame_count frames from first_frame of the composition's total_frames.
  std::int64_t first_frame = 0;
  std::int64_t total_frames = 0;
  std::uint32_t frame_count = 0;
  float width = 0.0f;
  float height = 0.0f;
};

// The baked arrays uploaded on the context's back end; the reason when the device cannot
// hold them.
[[nodiscard]] std::expected<SdfCompositionGpu, BakeError> create_composition_gpu(
    const BakedComposition& baked, const varkel_renderer::gpu::GpuContext& context);

}  // namespace varkel_plugin_animation::renderer_sdf
