/*
 * Copies a baked composition to the GPU as a uniform buffer and four arrays, held in storage
 * buffers or in data textures as the context requires. The buffer path checks sizes first and
 * returns early; the texture path packs one array after another and stops at the first that fails.
 * Both keep the order curves, paths, frames, grid, which is the order of bindings 1 to 4 in the
 * shaders. A failure carries the name of the array that did not fit.
 */
#include <varkel_plugin_animation/renderer_sdf/upload.hpp>

#include <cstring>

#include <fmt/format.h>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/instanced_quads.hpp>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

namespace data_texture = varkel_renderer::data_texture;
namespace gpu_objects = varkel_renderer::gpu_objects;

// The view borrows the vector's memory, so the vector must outlive it. Its size counts bytes, not
// elements, which is what the binding limit is compared with.
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

// Callers pass string literals, so the name stays valid even where only a view of it is kept.
BakeError too_large(std::string_view what) { return {.kind = BakeError::Kind::DeviceCannotHold, .array = what}; }

}  // namespace

std::expected<SdfCompositionGpu, BakeError> create_composition_gpu(const BakedComposition& baked,
                                                                   const varkel_renderer::gpu::GpuContext& context) {
  SdfCompositionGpu gpu;
  gpu.first_frame = baked.first_frame;
  gpu.total_frames = baked.total_frames;
  gpu.frame_count = static_cast<std::uint32_t>(baked.frames.size());
  gpu.width = baked.width;
  gpu.height = baked.height;
  // The second value fills bytes 4 to 7, because WGSL places the vec2 composition_size at a
  // multiple of 8; the closing vec4 then starts at byte 16.
  const SdfUniforms uniforms{1.0f, 0.0f, {baked.width, baked.height}, {}};
  gpu.uniforms = gpu_objects::create_buffer_init(context.device, context.queue,
                                                 "animation-sdf-composition-uniform-buffer", WGPUBufferUsage_Uniform,
                                                 std::as_bytes(std::span(&uniforms, 1)));
  gpu.data_textures = varkel_renderer::instanced_quads::data_textures(context);
  if (!gpu.data_textures) {
    // Every array must fit one binding; checked before anything of them is allocated.
    const std::uint64_t limit = context.limits.max_storage_buffer_binding_size;
    const std::array<std::pair<std::uint64_t, std::string_view>, 4> sizes{
        {{bytes_of(baked.curves).size(), "curves"},
         {bytes_of(baked.paths).size(), "paths"},
         {bytes_of(baked.frames).size(), "frames"},
         {bytes_of(baked.grid).size(), "grid"}}};
    // Each array is measured alone, not their sum, and one exactly at the limit passes. If several
    // are too large, the first in this order is named.
    for (const auto& [size, what] : sizes) {
      if (size > limit) return std::unexpected(too_large(what));
    }
    gpu.buffers = {
        gpu_objects::create_buffer_init(context.device, context.queue, "animation-sdf-curves-buffer",
                                        WGPUBufferUsage_Storage, bytes_of(baked.curves)),
        gpu_objects::create_buffer_init(context.device, context.queue, "animation-sdf-paths-buffer",
                                        WGPUBufferUsage_Storage, bytes_of(baked.paths)),
        gpu_objects::create_buffer_init(context.device, context.queue, "animation-sdf-frames-buffer",
                                        WGPUBufferUsage_Storage, bytes_of(baked.frames)),
        gpu_objects::create_buffer_init(context.device, context.queue, "animation-sdf-grid-buffer",
                                        WGPUBufferUsage_Storage, bytes_of(baked.grid))};
    return gpu;
  }
  std::vector<std::array<float, 2>> points;
  points.reserve(baked.curves.size());
  for (const Vec2 p : baked.curves) points.push_back({p.x, p.y});
  auto curves = data_texture::pack_vec2(context.device, context.queue, "animation-sdf-curves-tex", points);
  if (!curves) return std::unexpected(too_large("curves"));
  // A record is three texels of four 32-bit words, its floats as raw bits.
  auto paths = data_texture::pack_bytes(context.device, context.queue, "animation-sdf-paths-tex",
                                        bytes_of(baked.paths), sizeof(PathGpu), WGPUTextureFormat_RGBA32Uint);
  if (!paths) return std::unexpected(too_large("paths"));
  // One frame record is one texel of four signed words, matching the texture_2d<i32> that
  // load_frame reads.
  auto frames = data_texture::pack_bytes(context.device, context.queue, "animation-sdf-frames-tex",
                                         bytes_of(baked.frames), sizeof(FrameGpu), WGPUTextureFormat_RGBA32Sint);
  if (!frames) return std::unexpected(too_large("frames"));
  auto grid = data_texture::pack_u32(context.device, context.queue, "animation-sdf-grid-tex", baked.grid);
  if (!grid) return std::unexpected(too_large("grid"));
  gpu.textures = {std::move(*curves), std::move(*paths), std::move(*frames), std::move(*grid)};
  return gpu;
}

}  // namespace varkel_plugin_animation::renderer_sdf
