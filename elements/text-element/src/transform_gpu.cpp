/*
 * Holds the transform table on the GPU behind one bind group, as a storage buffer or, on WebGL2,
 * as a float texture. The constructor picks the path once and creates the matching layout; build
 * creates the resource and its bind group. upload writes into the existing buffer while the table
 * fits and otherwise goes through build again.
 */
#include <varkel_plugin_text_element/transform_gpu.hpp>

#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_text_element::transform_gpu {

using varkel_renderer::gpu::GpuContext;

TransformTableGpu::TransformTableGpu(const GpuContext& context, std::string prefix)
    : prefix_(std::move(prefix)), data_texture_path_(context.backend == varkel_renderer::gpu::Backend::WebGL2) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = 0;
  entry.visibility = WGPUShaderStage_Vertex;
  // WebGL2 has no storage buffers, hence the texture path. The layout entry must agree with the
  // resource that build binds.
  if (data_texture_path_) {
    // 32-bit float textures cannot be filtered without an optional feature, so the layout declares
    // the texture unfilterable.
    entry.texture = {nullptr, WGPUTextureSampleType_UnfilterableFloat, WGPUTextureViewDimension_2D, 0};
  } else {
    entry.buffer = {nullptr, WGPUBufferBindingType_ReadOnlyStorage, 0, 0};
  }
  layout_ = varkel_renderer::gpu_objects::create_bind_group_layout(context.device, prefix_ + "-transform-bind-group-layout",
                                                                   std::span(&entry, 1));
}

void TransformTableGpu::build(const GpuContext& context, std::span<const text_tables::ElementTransform> table) {
  WGPUBindGroupEntry entry{};
  entry.binding = 0;
  if (data_texture_path_) {
    const auto [width, height] = text_tables::transform_texture_size(table.size());
    const auto texels = text_tables::transform_texels(table);
    texture_ = varkel_gpu::create_texture_2d(context.device,
                                             {.label = prefix_ + "-transform-tex",
                                              .width = width,
                                              .height = height,
                                              .format = WGPUTextureFormat_RGBA32Float,
                                              .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
    const WGPUTexelCopyTextureInfo destination{texture_.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
    // A row is width texels of four 4-byte floats, 16 bytes each. Queue writes do not need the
    // 256-byte row alignment that buffer copies do.
    const WGPUTexelCopyBufferLayout layout{0, width * 16, height};
    const WGPUExtent3D extent{width, height, 1};
    wgpuQueueWriteTexture(context.queue.get(), &destination, texels.data(), texels.size() * sizeof(float), &layout,
                          &extent);
    view_ = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(texture_.get(), nullptr));
    entry.textureView = view_.get();
    capacity_ = static_cast<std::uint32_t>(table.size());
  } else {
    // The capacity may exceed the table's length; upload relies on that spare room to avoid a
    // rebuild.
    capacity_ = text_tables::transform_buffer_entries(table.size());
    const std::uint64_t bytes = std::uint64_t{capacity_} * sizeof(text_tables::ElementTransform);
    buffer_ = varkel_renderer::gpu_objects::create_buffer(context.device, prefix_ + "-transform-buffer",
                                                          WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, bytes);
    // The buffer is created even for an empty table, so the bind group has something to point to.
    if (!table.empty()) wgpuQueueWriteBuffer(context.queue.get(), buffer_.get(), 0, table.data(), table.size_bytes());
    entry.buffer = buffer_.get();
    // Binds the full capacity, not just the filled part, so a table that grows within it stays
    // visible through the same bind group.
    entry.size = bytes;
  }
  // Each build makes a new bind group, so one fetched earlier still refers to the old resource.
  bind_group_ = varkel_renderer::gpu_objects::create_bind_group(context.device, prefix_ + "-transform-bind-group",
                                                                layout_, std::span(&entry, 1));
}

void TransformTableGpu::upload(const GpuContext& context, std::span<const text_tables::ElementTransform> table) {
  // The texture path is rebuilt on each upload, as its height follows the table's length. The
  // buffer path rebuilds only when the table has outgrown the capacity.
  if (data_texture_path_ || capacity_ < table.size()) {
    build(context, table);
  } else if (!table.empty()) {
    // Overwrites from the start; entries beyond the table's current length keep their old
    // contents.
    wgpuQueueWriteBuffer(context.queue.get(), buffer_.get(), 0, table.data(), table.size_bytes());
  }
}

}  // namespace varkel_plugin_text_element::transform_gpu
