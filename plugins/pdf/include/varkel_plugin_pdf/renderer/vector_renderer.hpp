#pragma once
// The glyph coverage pass: a page's glyph atlas on the GPU and one instanced draw of its glyph
// instances, each a quad whose fragments compute the glyph's coverage from its curves. Works
// with storage buffers, or with data textures where shaders cannot read storage.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_plugin_pdf/renderer/vector_atlas.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/instanced_quads.hpp>

namespace varkel_plugin_pdf::renderer::vector {

inline constexpr std::uint32_t kInitialInstanceCapacity = 4096;

// The world transform of the unit quad, the atlas glyph and a straight-alpha colour.
struct GlyphInstance {
  std::array<float, 2> affine_ab{};
  std::array<float, 2> affine_cd{};
  std::array<float, 2> affine_t{};
  std::uint32_t glyph_index = 0;
  std::uint32_t padding = 0;
  std::array<float, 4> color{};
};
static_assert(sizeof(GlyphInstance) == 48);

struct VectorUniforms {
  float aa_window = 1.0F;     // half-width of the coverage window, pixels
  float multi_sample = 16.0F;  // selects four sample directions
  float early_exit = 1.0F;    // visit only the grid blocks in use
  float padding = 0.0F;
};

// A page's glyph atlas on the GPU: either the storage buffers or the data textures.
struct PdfVectorAtlas {
  std::uint32_t glyph_count = 0;          // glyphs in the atlas; instances of later ones are not drawn
  std::size_t left_out = 0;               // outlines of the page past the grid texture's limits
  std::uint64_t grid_bytes = 0;           // of the grid texture
  std::vector<document::Affine32> quads;  // per glyph
  varkel_renderer::instanced_quads::Table glyphs, curves, grid_infos;
  varkel_gpu::Texture grid;
  varkel_gpu::TextureView grid_view;
};

// What the pass keeps per page.
struct PageVectorGpu {
  PdfVectorAtlas atlas;
  varkel_gpu::Buffer uniforms;
  varkel_gpu::BindGroup bind_group;
  varkel_gpu::Buffer instances;
  std::uint32_t capacity = kInitialInstanceCapacity;
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;  // of its buffers and textures
};

// The instance buffer's capacity after `n` instances are uploaded into one of `capacity`: it
// is replaced only when too small, by one of max(2n, 4096).
[[nodiscard]] std::uint32_t grown_capacity(std::uint32_t capacity, std::size_t n);

// The document's instances in world space: page_to_world · instance affine · glyph quad. Those
// of glyphs left out of the atlas are dropped.
[[nodiscard]] std::vector<GlyphInstance> world_instances(const document::Affine32& page_to_world,
                                                         std::span<const document::DocInstance> instances,
                                                         std::span<const document::Affine32> quads);

// The shader text with the back end's table bindings in place of the marker.
[[nodiscard]] std::string vector_shader(bool data_textures);

class PdfVectorRenderer {
 public:
  [[nodiscard]] static std::expected<PdfVectorRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  [[nodiscard]] bool data_textures() const { return data_textures_; }

  // The page's atlas, uniforms, bind group and an instance buffer for 4096 instances; its grid
  // texture holds the outlines that fit in `grid_bytes`.
  [[nodiscard]] std::expected<PageVectorGpu, varkel_gpu::GpuError> build_page(
      const varkel_renderer::gpu::GpuContext& context, const document::SvgDocument& document,
      std::uint64_t grid_bytes = varkel_renderer::budgets::kPdfGlyphGridBytes) const;

  // Replaces the page's instances (growing the buffer when they do not fit) and writes the
  // uniforms.
  void upload_instances(const varkel_renderer::gpu::GpuContext& context, PageVectorGpu& page,
                        const document::Affine32& page_to_world,
                        std::span<const document::DocInstance> instances) const;

  // One instanced draw of the page's glyphs; false when it has none.
  bool draw(const PageVectorGpu& page, const varkel_gpu::BindGroup& camera, WGPURenderPassEncoder pass) const;

 private:
  PdfVectorRenderer() = default;

  bool data_textures_ = false;
  varkel_renderer::instanced_quads::InstancedQuads quads_;
};

}  // namespace varkel_plugin_pdf::renderer::vector
