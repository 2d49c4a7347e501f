#pragma once
// The vector text renderer on the GPU: one instanced quad per glyph whose coverage the
// fragment stage computes from the curves the glyph's grid lists for the pixel's cell. Per
// face the glyph, curve and grid-record tables (storage buffers, or data textures where
// shaders cannot read storage), the grid texture, a bind group and an instance buffer.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_text_element/glyph_pass.hpp>
#include <varkel_plugin_text_element/transform_gpu.hpp>
#include <varkel_plugin_text_element/vector_text.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_text_element::vector_renderer {

using font_config::FontKey;
using glyph_pass::Stencil;

struct FontResources {
  varkel_gpu::Buffer glyphs, curves, grid_infos;  // storage-buffer path
  varkel_renderer::data_texture::DataTexture glyph_tex, curve_tex, grid_info_tex;  // data-texture path
  varkel_gpu::Texture grid;
  varkel_gpu::TextureView grid_view;
  varkel_gpu::BindGroup bind_group;
  varkel_gpu::Buffer glyph_list;  // the face's instances
};

// The template with the back end's bindings in place of its two markers.
[[nodiscard]] std::string shader_source(bool data_texture_path);

class VectorTextRenderer {
 public:
  [[nodiscard]] static std::expected<VectorTextRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  // Uploads the face's tables once. A table too large for the device leaves the face out.
  std::expected<void, varkel_gpu::GpuError> install_face(const varkel_renderer::gpu::GpuContext& context,
                                                         const FontKey& key, vector_atlas::VectorAtlas atlas);

  [[nodiscard]] vector_text::Tables& tables() { return tables_; }
  [[nodiscard]] const vector_text::Tables& tables() const { return tables_; }

  // Rebuilds the instances and writes each face's, growing buffers as needed up to the
  // context's largest buffer; glyphs beyond it are left out and named once.
  void sync(const varkel_renderer::gpu::GpuContext& context);
  void upload_transforms(const varkel_renderer::gpu::GpuContext& context);

  std::uint32_t draw_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, Stencil stencil) const;
  std::uint32_t draw_runs(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                          std::span<const std::uint64_t> entities, Stencil stencil) const;

 private:
  explicit VectorTextRenderer(transform_gpu::TransformTableGpu transforms) : transforms_(std::move(transforms)) {}
  // The pipelines and the quad every instance is drawn on.
  [[nodiscard]] bool bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, Stencil stencil) const;

  glyph_pass::GlyphPipelines pipelines_;
  varkel_gpu::Buffer quad_vertices_;
  varkel_gpu::Buffer quad_indices_;
  varkel_gpu::Buffer uniforms_;
  varkel_gpu::BindGroupLayout face_layout_;
  std::unordered_map<FontKey, FontResources, font_config::FontKeyHash> gpu_faces_;
  vector_text::Tables tables_;
  transform_gpu::TransformTableGpu transforms_;
};

}  // namespace varkel_plugin_text_element::vector_renderer
