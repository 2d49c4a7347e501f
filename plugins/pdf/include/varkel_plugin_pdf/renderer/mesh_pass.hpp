#pragma once
// The mesh pass: runs of a page's flat-coloured triangles, placed by one uniform per page and
// with hairlines widened in the shader to at least 1.2 pixels, fading instead of vanishing.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_pdf::renderer::mesh_pass {

struct MeshVertex {
  std::array<float, 2> position{};
  std::array<float, 2> offset{};
  std::array<float, 4> color{};
};
static_assert(sizeof(MeshVertex) == 32);

struct MeshUniform {
  std::array<float, 2> affine_ab{1, 0};
  std::array<float, 2> affine_cd{0, 1};
  std::array<float, 2> affine_t{};
  std::array<float, 2> padding{};
};
static_assert(sizeof(MeshUniform) == 32);

struct PageMesh {
  varkel_gpu::Buffer vertices;
  varkel_gpu::Buffer uniform;
  varkel_gpu::BindGroup bind_group;
  std::uint32_t vertex_count = 0;
};

class PdfMeshRenderer {
 public:
  [[nodiscard]] static std::expected<PdfMeshRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  [[nodiscard]] PageMesh make_mesh(const varkel_renderer::gpu::GpuContext& context,
                                   std::span<const document::DocMeshVertex> vertices) const;
  static void set_world(const varkel_renderer::gpu::GpuContext& context, const PageMesh& mesh,
                        const document::Affine32& page_to_world);
  // Vertices start … min(start + count, the mesh's); nothing when that is empty.
  void render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const PageMesh& mesh,
              std::uint32_t start, std::uint32_t count) const;

 private:
  PdfMeshRenderer() = default;

  varkel_gpu::BindGroupLayout layout_;
  varkel_gpu::RenderPipeline pipeline_;
};

}  // namespace varkel_plugin_pdf::renderer::mesh_pass
