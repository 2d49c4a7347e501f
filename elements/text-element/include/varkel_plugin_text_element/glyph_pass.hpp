#pragma once
// What the signed-distance and the vector glyph renderers share: a plain and a stencil-test
// pipeline over [camera, face, transform table], binding them with the camera and the
// transform table for a draw, writing each face's glyph list to its buffer, and the draws of
// every face or of listed runs. Each renderer keeps its own faces and how a list is drawn.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_text_element/text_tables.hpp>
#include <varkel_plugin_text_element/transform_gpu.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_plugin_text_element::glyph_pass {

using font_config::FontKey;

// Which pipeline a draw uses: stencil-test draws only where the stencil equals the reference.
enum class Stencil : std::uint8_t { Ignore, Test };

struct GlyphPipelines {
  varkel_gpu::RenderPipeline plain;
  varkel_gpu::RenderPipeline stencil_test;

  // Both pipelines, the second labelled "<label>-stencil-test"; neither writes the stencil.
  [[nodiscard]] static std::expected<GlyphPipelines, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, std::string_view label, const varkel_gpu::ShaderModule& shader,
      std::span<const WGPUBindGroupLayout> layouts, std::span<const WGPUVertexBufferLayout> buffers,
      varkel_renderer::pipeline::Blend blend);

  // Sets the pipeline, the camera (group 0) and the transform table (group 2); false when
  // one of them is missing.
  [[nodiscard]] bool bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                          const transform_gpu::TransformTableGpu& transforms, Stencil stencil) const;
};

// Writes each face's glyph list into its buffer (GpuFaces' `glyph_list`), after
// recreate(key) made anew the buffer of every face `grown` names.
template <auto Items, class Tables, class GpuFaces, class Recreate>
void write_faces(const varkel_renderer::gpu::GpuContext& context, const Tables& tables, GpuFaces& gpu_faces,
                 std::span<const FontKey> grown, const Recreate& recreate) {
  for (const FontKey& key : grown) gpu_faces.at(key).glyph_list = recreate(key, tables.faces().at(key).capacity);
  for (const auto& [key, face] : tables.faces()) {
    const auto& items = face.*Items;
    if (items.empty()) continue;
    wgpuQueueWriteBuffer(context.queue.get(), gpu_faces.at(key).glyph_list.get(), 0, items.data(),
                         items.size() * sizeof(items.front()));
  }
}

// Every face's whole list, one draw(face's GPU resources, first, count) per face with glyphs.
template <auto Items, class Tables, class GpuFaces, class Draw>
std::uint32_t draw_all(const Tables& tables, const GpuFaces& gpu_faces, const Draw& draw) {
  std::uint32_t draws = 0;
  for (const auto& [key, face] : tables.faces()) {
    if ((face.*Items).empty()) continue;
    draw(gpu_faces.at(key), 0, static_cast<std::uint32_t>((face.*Items).size()));
    ++draws;
  }
  return draws;
}

// The ranges of the listed runs, in list order.
template <class Tables, class GpuFaces, class Draw>
std::uint32_t draw_runs(const Tables& tables, const GpuFaces& gpu_faces, std::span<const std::uint64_t> entities,
                        const Draw& draw) {
  std::uint32_t draws = 0;
  for (const std::uint64_t entity : entities) {
    const auto* ranges = tables.ranges(entity);
    if (ranges == nullptr) continue;
    for (const text_tables::RunRange& range : *ranges) {
      const auto found = gpu_faces.find(range.face);
      if (found == gpu_faces.end() || range.end <= range.begin) continue;
      draw(found->second, range.begin, range.end - range.begin);
      ++draws;
    }
  }
  return draws;
}

}  // namespace varkel_plugin_text_element::glyph_pass
