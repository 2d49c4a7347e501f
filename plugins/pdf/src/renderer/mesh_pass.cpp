/*
 * Uploads a page's coloured triangles as one vertex buffer and draws chosen ranges of it. After
 * create has built the pipeline, make_mesh copies the document's vertices into GPU records and
 * adds a uniform buffer for the transform. That transform is shared by the whole mesh: set_world
 * replaces it, and each render call picks a run of vertices, so one mesh can be drawn in several
 * pieces with other content between them.
 */
#include <varkel_plugin_pdf/renderer/mesh_pass.hpp>

#include <algorithm>
#include <vector>

#include <varkel_renderer/gpu_objects.hpp>

#include "mesh_shader.wgsl.hpp"
#include "page_pipeline.hpp"

namespace varkel_plugin_pdf::renderer::mesh_pass {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
using varkel_renderer::gpu::GpuContext;

// Splits the six affine values into the images of the x and y axes and the translation, and leaves
// the last pair zero.
MeshUniform uniform_of(const document::Affine32& m) {
  return {{m[0], m[1]}, {m[2], m[3]}, {m[4], m[5]}, {0, 0}};
}

}  // namespace

std::expected<PdfMeshRenderer, varkel_gpu::GpuError> PdfMeshRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  PdfMeshRenderer renderer;
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex);
  renderer.layout_ = gpu_objects::create_bind_group_layout(context.device, "pdf-mesh-bind-group-layout", {&entry, 1});
  // Locations do not follow memory order: the pair at byte 8 is location 2 and the four floats at
  // byte 16 are location 1. Offsets must track MeshVertex, and locations the shader.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},
      {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 1},
  };
  const WGPUVertexBufferLayout buffer{nullptr, WGPUVertexStepMode_Vertex, sizeof(MeshVertex), std::size(attributes),
                                      attributes};
  auto made = page_pipeline::create(context, "mesh", wgsl::kShader, camera_layout, renderer.layout_, buffer);
  if (!made) return std::unexpected(made.error());
  renderer.pipeline_ = std::move(*made);
  return renderer;
}

PageMesh PdfMeshRenderer::make_mesh(const GpuContext& context,
                                    std::span<const document::DocMeshVertex> vertices) const {
  std::vector<MeshVertex> records;
  records.reserve(vertices.size());
  // Order is kept one to one, so the start and count given to render index the document's vertices
  // directly.
  for (const document::DocMeshVertex& v : vertices) records.push_back({v.position, v.offset, v.color});
  PageMesh mesh;
  mesh.vertex_count = static_cast<std::uint32_t>(records.size());
  mesh.vertices = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-mesh-vertices",
                                                  WGPUBufferUsage_Vertex, std::as_bytes(std::span(records)));
  // Default values serve until set_world writes the page transform.
  const MeshUniform identity;
  mesh.uniform = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-mesh-uniform",
                                                 WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                 std::as_bytes(std::span(&identity, 1)));
  WGPUBindGroupEntry entry{};
  entry.binding = 0;
  entry.buffer = mesh.uniform.get();
  entry.size = sizeof(MeshUniform);
  mesh.bind_group = gpu_objects::create_bind_group(context.device, "pdf-mesh-bind-group", layout_, {&entry, 1});
  return mesh;
}

void PdfMeshRenderer::set_world(const GpuContext& context, const PageMesh& mesh, const document::Affine32& page_to_world) {
  const MeshUniform uniform = uniform_of(page_to_world);
  wgpuQueueWriteBuffer(context.queue.get(), mesh.uniform.get(), 0, &uniform, sizeof uniform);
}

void PdfMeshRenderer::render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const PageMesh& mesh,
                             std::uint32_t start, std::uint32_t count) const {
  // The sum is taken in 64 bits so that a large start plus count cannot wrap below vertex_count.
  // With 100 vertices, start 90 and count 20 end at 100 and draw 10.
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{start} + count, mesh.vertex_count);
  // Covers a zero count, an empty mesh and a start past the end, and keeps end - start from
  // wrapping.
  if (start >= end) return;
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, mesh.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, mesh.vertices.get(), 0, std::uint64_t{mesh.vertex_count} * sizeof(MeshVertex));
  wgpuRenderPassEncoderDraw(pass, end - start, 1, start, 0);
}

}  // namespace varkel_plugin_pdf::renderer::mesh_pass
