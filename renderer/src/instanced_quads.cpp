/*
 * Builds and draws instanced quads whose shader-visible records live in tables. A table is a
 * read-only storage buffer, or a 2D texture on WebGL2, and the flag that chooses the layout entry
 * must also choose the upload, or the bind group won't fit the pipeline. InstancedQuads::create
 * turns a description into a layout and a pipeline; draw then binds the camera as group 0 and the
 * tables as group 1, the order that create fixed.
 */
#include <varkel_renderer/instanced_quads.hpp>

#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_renderer::instanced_quads {

bool data_textures(const gpu::GpuContext& context) { return context.backend == gpu::Backend::WebGL2; }

WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_textures, WGPUShaderStage visibility,
                                     WGPUTextureSampleType type) {
  // Zero-initialising leaves the other binding kinds unused; WebGPU wants exactly one kind set per
  // layout entry.
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  if (data_textures) {
    entry.texture = {nullptr, type, WGPUTextureViewDimension_2D, 0};
  } else {
    // A minimum binding size of 0 moves the size check to draw time, so tables of different
    // lengths can share one layout.
    entry.buffer = {nullptr, WGPUBufferBindingType_ReadOnlyStorage, 0, 0};
  }
  return entry;
}

WGPUBindGroupEntry buffer_entry(std::uint32_t binding, const varkel_gpu::Buffer& buffer, std::uint64_t size) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.buffer = buffer.get();
  entry.size = size;
  return entry;
}

WGPUBindGroupEntry view_entry(std::uint32_t binding, const varkel_gpu::TextureView& view) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.textureView = view.get();
  return entry;
}

// The table itself tells its kind: a texture view is set by the texture path of
// upload_table_bytes, and without one the buffer is bound from offset 0 over its recorded length.
WGPUBindGroupEntry Table::entry(std::uint32_t binding) const {
  return texture.view ? view_entry(binding, texture.view) : buffer_entry(binding, buffer, bytes);
}

std::expected<Table, varkel_gpu::GpuError> upload_table_bytes(const gpu::GpuContext& context, bool data_textures,
                                                              std::string_view label, std::span<const std::byte> records,
                                                              std::size_t record_size, WGPUTextureFormat format) {
  Table table;
  if (data_textures) {
    auto packed = data_texture::pack_bytes(context.device, context.queue, std::string(label) + "-tex", records,
                                           record_size, format);
    if (!packed) return std::unexpected(packed.error());
    table.texture = std::move(*packed);
    return table;
  }
  table.buffer = gpu_objects::create_buffer_init(context.device, context.queue, std::string(label) + "-buffer",
                                                 WGPUBufferUsage_Storage, records);
  // Kept because the buffer binding needs an explicit size; 10 records of 32 bytes give 320.
  // record_size and format matter only to the texture path.
  table.bytes = records.size();
  return table;
}

std::expected<InstancedQuads, varkel_gpu::GpuError> InstancedQuads::create(const gpu::GpuContext& context,
                                                                           const varkel_gpu::BindGroupLayout& camera_layout,
                                                                           const Description& description) {
  InstancedQuads made;
  made.layout = gpu_objects::create_bind_group_layout(context.device, description.layout_label, description.tables);
  auto shader = varkel_gpu::create_shader_module(*context.gpu, description.shader_label, description.shader);
  if (!shader) return std::unexpected(shader.error());
  std::optional<varkel_gpu::ShaderModule> fragment;
  // An empty fragment source means that one module serves both stages. The optional must outlive
  // the pipeline call below, which receives a pointer into it.
  if (!description.fragment.empty()) {
    auto module = varkel_gpu::create_shader_module(*context.gpu, description.fragment_label, description.fragment);
    if (!module) return std::unexpected(module.error());
    fragment = std::move(*module);
  }
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), made.layout.get()};
  // The sample count comes from the context, so the pass given to draw must have attachments with
  // the same count.
  auto pipeline = pipeline::create_pipeline(context, {.label = description.label,
                                                      .shader = &*shader,
                                                      .fragment_shader = fragment ? &*fragment : nullptr,
                                                      .bind_group_layouts = layouts,
                                                      .vertex_buffers = description.vertex_buffers,
                                                      .blend = description.blend,
                                                      .depth_stencil = description.depth_stencil,
                                                      .sample_count = context.sample_count});
  if (!pipeline) return std::unexpected(pipeline.error());
  made.pipeline = std::move(*pipeline);
  return made;
}

void InstancedQuads::draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                          const varkel_gpu::BindGroup& tables, std::span<const VertexRange> vertices,
                          std::uint32_t count, std::uint32_t first) const {
  wgpuRenderPassEncoderSetPipeline(pass, pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, tables.get(), 0, nullptr);
  // Slots are numbered by position in the span, so the ranges must follow the order of the
  // description's vertex_buffers, and each must point to a live buffer.
  for (std::uint32_t slot = 0; slot < vertices.size(); ++slot) {
    const VertexRange& range = vertices[slot];
    wgpuRenderPassEncoderSetVertexBuffer(pass, slot, range.buffer->get(), range.offset, range.size);
  }
  // Six vertices per instance without an index buffer; count 3 with first 5 draws instances 5, 6
  // and 7.
  wgpuRenderPassEncoderDraw(pass, 6, count, 0, first);
}

}  // namespace varkel_renderer::instanced_quads
