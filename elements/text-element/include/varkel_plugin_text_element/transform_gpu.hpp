#pragma once
// The GPU copy of a text renderer's transform table: a storage buffer grown to powers of
// two, or on the data-texture path a texture 2048 texels wide rebuilt on every upload.
#include <cstdint>
#include <span>
#include <string>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_text_element/text_tables.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_text_element::transform_gpu {

class TransformTableGpu {
 public:
  // `prefix` names the objects: "<prefix>-transform-buffer", "-tex", "-bind-group" and
  // "-bind-group-layout".
  TransformTableGpu(const varkel_renderer::gpu::GpuContext& context, std::string prefix);

  [[nodiscard]] const varkel_gpu::BindGroupLayout& layout() const { return layout_; }
  [[nodiscard]] const varkel_gpu::BindGroup& bind_group() const { return bind_group_; }
  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] bool data_texture_path() const { return data_texture_path_; }

  // Creates the GPU copy and its bind group from scratch.
  void build(const varkel_renderer::gpu::GpuContext& context, std::span<const text_tables::ElementTransform> table);
  // Rewrites the table, rebuilding where it no longer fits (always on the data-texture path).
  void upload(const varkel_renderer::gpu::GpuContext& context, std::span<const text_tables::ElementTransform> table);

 private:
  std::string prefix_;
  bool data_texture_path_ = false;
  varkel_gpu::BindGroupLayout layout_;
  varkel_gpu::Buffer buffer_;
  varkel_gpu::Texture texture_;
  varkel_gpu::TextureView view_;
  varkel_gpu::BindGroup bind_group_;
  std::uint32_t capacity_ = 0;
};

}  // namespace varkel_plugin_text_element::transform_gpu
