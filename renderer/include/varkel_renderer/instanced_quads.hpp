#pragma once
// Pipelines that draw instanced quads whose fragments read tables of records (strokes,
// glyph outlines, paths): each table is a read-only storage buffer or, on a back end whose
// shaders cannot read storage buffers, a data texture. The camera is group 0 and the tables'
// group is group 1.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_renderer::instanced_quads {

// Whether this back end's tables are data textures.
[[nodiscard]] bool data_textures(const gpu::GpuContext& context);

// A table's layout entry: a read-only storage buffer, or a 2-D texture of `type` on the
// data-texture path.
[[nodiscard]] WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_textures, WGPUShaderStage visibility,
                                                   WGPUTextureSampleType type);
[[nodiscard]] WGPUBindGroupEntry buffer_entry(std::uint32_t binding, const varkel_gpu::Buffer& buffer, std::uint64_t size);
[[nodiscard]] WGPUBindGroupEntry view_entry(std::uint32_t binding, const varkel_gpu::TextureView& view);

// One table of records on the GPU, on the path it was uploaded for.
struct Table {
  varkel_gpu::Buffer buffer;  // storage path
  std::uint64_t bytes = 0;    // the buffer's records
  data_texture::DataTexture texture;  // data-texture path
  // The texture's view when it has one, else the buffer over its records.
  [[nodiscard]] WGPUBindGroupEntry entry(std::uint32_t binding) const;
};

// The records as the data texture "<label>-tex" of `format`, or as the storage buffer
// "<label>-buffer"; the texture fails as `data_texture::pack_bytes` does.
[[nodiscard]] std::expected<Table, varkel_gpu::GpuError> upload_table_bytes(const gpu::GpuContext& context,
                                                                            bool data_textures, std::string_view label,
                                                                            std::span<const std::byte> records,
                                                                            std::size_t record_size,
                                                                            WGPUTextureFormat format);
template <class Record>
  requires std::is_trivially_copyable_v<Record>
[[nodiscard]] std::expected<Table, varkel_gpu::GpuError> upload_table(const gpu::GpuContext& context, bool data_textures,
                                                                      std::string_view label,
                                                                      std::span<const Record> records,
                                                                      WGPUTextureFormat format) {
  return upload_table_bytes(context, data_textures, label, std::as_bytes(records), sizeof(Record), format);
}

// What differs between the pipelines: the shader's text and labels (a fragment stage from a
// module of its own when `fragment` is not empty), the tables' layout, the vertex buffers,
// blend and stencil.
struct Description {
  std::string_view label;  // the pipeline's
  std::string_view layout_label;
  std::string_view shader_label;
  std::string shader;
  std::string_view fragment_label = {};
  std::string fragment = {};
  std::span<const WGPUBindGroupLayoutEntry> tables = {};
  std::span<const WGPUVertexBufferLayout> vertex_buffers = {};
  pipeline::Blend blend = pipeline::Blend::Premultiplied;
  pipeline::DepthStencil depth_stencil = {};
};

// A vertex buffer's bound range.
struct VertexRange {
  const varkel_gpu::Buffer* buffer = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct InstancedQuads {
  varkel_gpu::BindGroupLayout layout;  // the tables' group
  varkel_gpu::RenderPipeline pipeline;

  // At the board's sample count; the shader's or the pipeline's error otherwise.
  [[nodiscard]] static std::expected<InstancedQuads, varkel_gpu::GpuError> create(
      const gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout, const Description& description);
  // `count` quads of six vertices from instance `first`, the vertex buffers bound in order.
  void draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const varkel_gpu::BindGroup& tables,
            std::span<const VertexRange> vertices, std::uint32_t count, std::uint32_t first = 0) const;
};

}  // namespace varkel_renderer::instanced_quads
