#pragma once
// The signed-distance text renderer on the GPU: per face its atlas texture, uniform block,
// bind group and vertex buffer; the transform table as a storage buffer or, where shaders
// cannot read one, a data texture; the plain and stencil-test pipelines and their draws.
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_text_element/glyph_pass.hpp>
#include <varkel_plugin_text_element/sdf_text.hpp>
#include <varkel_plugin_text_element/transform_gpu.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_text_element::sdf_renderer {

using font_config::FontKey;
using glyph_pass::Stencil;

struct FontGpuData {
  varkel_gpu::Texture texture;  // "sdf-font-texture-{id}-{variant}"
  varkel_gpu::TextureView view;
  varkel_gpu::Sampler sampler;
  varkel_gpu::Buffer uniforms;  // the face's own texture size and border
  varkel_gpu::BindGroup bind_group;
  varkel_gpu::Buffer glyph_list;  // the face's vertices
};

class SdfTextRenderer {
 public:
  // The pipelines over [camera, face, transform table], and an identity table of 256 entries.
  [[nodiscard]] static std::expected<SdfTextRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  // Uploads the face's atlas once; logs the install.
  void install_face(const varkel_renderer::gpu::GpuContext& context, const FontKey& key, sdf_atlas::SdfAtlas atlas);

  [[nodiscard]] sdf_text::Tables& tables() { return tables_; }
  [[nodiscard]] const sdf_text::Tables& tables() const { return tables_; }

  // Rebuilds the quads and writes each face's vertices, growing buffers as needed up to the
  // context's largest buffer; glyphs beyond it are left out and named once.
  void sync(const varkel_renderer::gpu::GpuContext& context);
  // Brings the GPU copy of the transform table up to date.
  void upload_transforms(const varkel_renderer::gpu::GpuContext& context);

  // Every face's vertices, one draw per face; returns the draws.
  std::uint32_t draw_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, Stencil stencil) const;
  // The ranges of the listed runs, in list order.
  std::uint32_t draw_runs(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                          std::span<const std::uint64_t> entities, Stencil stencil) const;

  // Entries the GPU copy of the table has room for.
  [[nodiscard]] std::uint32_t transform_capacity() const { return transforms_.capacity(); }

 private:
  explicit SdfTextRenderer(transform_gpu::TransformTableGpu transforms) : transforms_(std::move(transforms)) {}

  glyph_pass::GlyphPipelines pipelines_;
  varkel_gpu::BindGroupLayout face_layout_;
  std::unordered_map<FontKey, FontGpuData, font_config::FontKeyHash> gpu_faces_;
  sdf_text::Tables tables_;
  transform_gpu::TransformTableGpu transforms_;
};

}  // namespace varkel_plugin_text_element::sdf_renderer
