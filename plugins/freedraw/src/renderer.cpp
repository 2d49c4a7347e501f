/*
 * Fills freehand outlines on the GPU by stencil then cover: winding is counted in the stencil
 * buffer, a quad paints where the count is not zero, and a ribbon along the outline fades its
 * edge. Strokes and the ribbon's half width are held on the CPU, and a change to either sets
 * dirty_. sync turns them into vertex lists, index lists and runs, uploads the buffers and resets
 * the flag. render reads only what sync left behind, so sync has to come first for a change to
 * show, and the pass needs a stencil attachment.
 */
#include <varkel_plugin_freedraw/renderer.hpp>

#include <cmath>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_plugin_freedraw::renderer {
namespace {

namespace pipeline = varkel_renderer::pipeline;
namespace gpu_objects = varkel_renderer::gpu_objects;
using fill_buffers::ColorVertex;
using fill_buffers::RibbonVertex;
using fill_buffers::StencilVertex;

// The camera source is put in front because the vertex stages use its CameraUniform. Colours leave
// the fragment stages multiplied by their alpha, as the premultiplied blend expects: red at alpha
// 0.5 becomes (0.5, 0, 0, 0.5). In the ribbon, edge is interpolated from -1 to 1 across the width,
// so a fragment halfway between the outline and one side keeps half of the stroke's alpha.
const std::string kShader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct ColorOut {
  @builtin(position) position: vec4<f32>,
  @location(0) color: vec4<f32>,
}

@vertex fn vs_stencil(@location(0) p: vec2<f32>) -> @builtin(position) vec4<f32> {
  return camera.view_proj * vec4(p, 0.0, 1.0);
}
@fragment fn fs_stencil() -> @location(0) vec4<f32> { return vec4(0.0); }

@vertex fn vs_color(@location(0) p: vec2<f32>, @location(1) color: vec4<f32>) -> ColorOut {
  return ColorOut(camera.view_proj * vec4(p, 0.0, 1.0), color);
}
@fragment fn fs_color(in: ColorOut) -> @location(0) vec4<f32> { return vec4(in.color.rgb * in.color.a, in.color.a); }

struct RibbonOut {
  @builtin(position) position: vec4<f32>,
  @location(0) color: vec4<f32>,
  @location(1) edge: f32,
}

@vertex fn vs_aa(@location(0) p: vec2<f32>, @location(1) color: vec4<f32>, @location(2) edge: f32) -> RibbonOut {
  return RibbonOut(camera.view_proj * vec4(p, 0.0, 1.0), color, edge);
}
// Full alpha on the outline, none at either side's offset.
@fragment fn fs_aa(in: RibbonOut) -> @location(0) vec4<f32> {
  let a = in.color.a * (1.0 - min(abs(in.edge), 1.0));
  return vec4(in.color.rgb * a, a);
}
)";

// The result is a view into the vector, so the vector has to outlive its use.
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

}  // namespace

std::optional<FreedrawRenderer> FreedrawRenderer::create(const varkel_renderer::gpu::GpuContext& context,
                                                         const varkel_gpu::BindGroupLayout& camera_layout) {
  const auto log = varkel_base::log::logger("varkel_plugin_freedraw::renderer");
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "Freedraw Shader", kShader);
  if (!shader) {
    log->error("freedraw shader: {}", varkel_gpu::to_string(shader.error()));
    return std::nullopt;
  }
  const WGPUBindGroupLayout layouts[] = {camera_layout.get()};
  const WGPUVertexAttribute position{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  const WGPUVertexBufferLayout stencil_layout{nullptr, WGPUVertexStepMode_Vertex, sizeof(StencilVertex), 1, &position};
  // Offsets and locations have to agree with the vertex structs and the shader's inputs: a
  // position of two floats takes 8 bytes, a colour of four takes 16, and so the ribbon's edge
  // starts at 24.
  const WGPUVertexAttribute color_attributes[] = {{nullptr, WGPUVertexFormat_Float32x2, 0, 0},
                                                  {nullptr, WGPUVertexFormat_Float32x4, 8, 1}};
  const WGPUVertexBufferLayout color_layout{nullptr, WGPUVertexStepMode_Vertex, sizeof(ColorVertex), 2,
                                            color_attributes};
  const WGPUVertexAttribute ribbon_attributes[] = {{nullptr, WGPUVertexFormat_Float32x2, 0, 0},
                                                   {nullptr, WGPUVertexFormat_Float32x4, 8, 1},
                                                   {nullptr, WGPUVertexFormat_Float32, 24, 2}};
  const WGPUVertexBufferLayout ribbon_layout{nullptr, WGPUVertexStepMode_Vertex, sizeof(RibbonVertex), 3,
                                             ribbon_attributes};
  // A failure is logged under the pipeline's own label and returned as nullopt. The result is
  // checked only after the four calls, so one run reports each pipeline that fails.
  const auto make = [&](const char* label, const char* vs, const char* fs, const WGPUVertexBufferLayout& vertices,
                        pipeline::Blend blend, WGPUColorWriteMask writes, pipeline::DepthStencil stencil)
      -> std::optional<varkel_gpu::RenderPipeline> {
    auto made = pipeline::create_pipeline(context, {.label = label,
                                                    .shader = &*shader,
                                                    .vertex_entry = vs,
                                                    .fragment_entry = fs,
                                                    .bind_group_layouts = layouts,
                                                    .vertex_buffers = {&vertices, 1},
                                                    .blend = blend,
                                                    .write_mask = writes,
                                                    .depth_stencil = stencil,
                                                    .sample_count = context.sample_count});
    if (!made) {
      log->error("{}: {}", label, varkel_gpu::to_string(made.error()));
      return std::nullopt;
    }
    return std::move(*made);
  };
  // Replace writes the stencil reference, which render sets to 0, so drawing the cover quads
  // through this state wipes old counts beneath them before the fans are counted.
  pipeline::DepthStencil clear;
  clear.stencil.pass = WGPUStencilOperation_Replace;
  // Triangles facing one way add one and those facing the other way subtract one, which leaves the
  // winding number. Wrapping matters because a subtraction may come first: 0 goes to the largest
  // value and the next addition brings it back to 0, where clamping would lose the step and make
  // the result depend on triangle order.
  pipeline::DepthStencil winding;
  winding.stencil.pass = WGPUStencilOperation_IncrementWrap;
  winding.back_stencil = winding.stencil;
  winding.back_stencil->pass = WGPUStencilOperation_DecrementWrap;
  // Against reference 0, only samples with a non-zero winding pass. Passing also zeroes the count,
  // so a sample wound twice, such as a pentagram's centre, is painted once and half-transparent
  // strokes are not blended twice.
  pipeline::DepthStencil cover;
  cover.stencil.compare = WGPUCompareFunction_NotEqual;
  cover.stencil.pass = WGPUStencilOperation_Zero;
  // With both masks at 0 the stencil contents neither affect the ribbon nor change, which lets it
  // paint on both sides of the outline, including outside the filled area.
  pipeline::DepthStencil untouched;
  untouched.stencil.read_mask = 0;
  untouched.stencil.write_mask = 0;
  // This draws the same cover vertices as the colour pass, hence its shaders and layout, but with
  // colour writes off so that only the stencil changes.
  auto clear_pipeline = make("Freedraw Stencil Clear Pipeline", "vs_color", "fs_color", color_layout,
                             pipeline::Blend::None, WGPUColorWriteMask(0), clear);
  auto stencil_pipeline = make("Freedraw Stencil Pipeline", "vs_stencil", "fs_stencil", stencil_layout,
                               pipeline::Blend::None, WGPUColorWriteMask(0), winding);
  auto color_pipeline = make("Freedraw Color Pipeline", "vs_color", "fs_color", color_layout,
                             pipeline::Blend::Premultiplied, WGPUColorWriteMask_All, cover);
  auto aa_pipeline = make("Freedraw AA Pipeline", "vs_aa", "fs_aa", ribbon_layout, pipeline::Blend::Premultiplied,
                          WGPUColorWriteMask_All, untouched);
  if (!clear_pipeline || !stencil_pipeline || !color_pipeline || !aa_pipeline) return std::nullopt;
  return FreedrawRenderer(Pipelines{std::move(*clear_pipeline), std::move(*stencil_pipeline),
                                    std::move(*color_pipeline), std::move(*aa_pipeline)});
}

// Two points or fewer enclose no area; such an outline is dropped without marking the buffers
// stale.
void FreedrawRenderer::add_stroke_from_outline(std::vector<Vec2> outline, FreedrawColor color) {
  if (outline.size() <= 2) return;
  strokes_.push_back({std::move(outline), color});
  dirty_ = true;
}

void FreedrawRenderer::clear() {
  if (strokes_.empty()) return;
  strokes_.clear();
  dirty_ = true;
}

// The width shapes the built geometry, so a change needs a rebuild. It is compared with the stored
// width rather than the last one requested: going from 2 to 2.0005 is ignored, but further small
// steps in the same direction add up until they pass 0.001.
void FreedrawRenderer::set_half_width(float w) {
  if (std::fabs(w - half_width_) <= 0.001f) return;
  half_width_ = w;
  dirty_ = true;
}

void FreedrawRenderer::sync(const varkel_renderer::gpu::GpuContext& context) {
  if (!dirty_) return;
  dirty_ = false;
  const fill_buffers::FillBuffers lists = fill_buffers::build(strokes_, half_width_);
  runs_ = lists.runs;
  // Buffers from an earlier build may stay allocated here; the empty runs_ is what stops render
  // from drawing them.
  if (runs_.empty()) return;
  // The byte size is kept beside the buffer because render binds the whole range by size.
  const auto upload = [&](Uploaded& into, const char* label, WGPUBufferUsage usage, std::span<const std::byte> bytes) {
    into.buffer = gpu_objects::create_buffer_init(context.device, context.queue, label, usage, bytes);
    into.size = bytes.size();
  };
  upload(stencil_vertices_, "Freedraw Stencil Vertex Buffer", WGPUBufferUsage_Vertex, bytes_of(lists.stencil_vertices));
  upload(stencil_indices_, "Freedraw Stencil Index Buffer", WGPUBufferUsage_Index, bytes_of(lists.stencil_indices));
  upload(cover_vertices_, "Freedraw Color Vertex Buffer", WGPUBufferUsage_Vertex, bytes_of(lists.cover_vertices));
  upload(cover_indices_, "Freedraw Color Index Buffer", WGPUBufferUsage_Index, bytes_of(lists.cover_indices));
  upload(ribbon_vertices_, "Freedraw AA Vertex Buffer", WGPUBufferUsage_Vertex, bytes_of(lists.ribbon_vertices));
  upload(ribbon_indices_, "Freedraw AA Index Buffer", WGPUBufferUsage_Index, bytes_of(lists.ribbon_indices));
  // Counts rebuilds, not buffers: the six uploads above add one together.
  ++uploads_;
}

void FreedrawRenderer::render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                              std::uint32_t& draw_calls) const {
  // Covers an empty stroke list as well as a call made before sync has created the buffers.
  if (runs_.empty() || !stencil_indices_.buffer || !cover_indices_.buffer) return;
  const auto draw = [&](const varkel_gpu::RenderPipeline& pipeline, const Uploaded& vertices, const Uploaded& indices,
                        fill_buffers::IndexRange range) {
    // An empty range issues no commands and is not added to draw_calls.
    if (range.count == 0) return;
    wgpuRenderPassEncoderSetPipeline(pass, pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    // Both the clear state's Replace and the cover state's NotEqual rely on this reference being
    // 0.
    wgpuRenderPassEncoderSetStencilReference(pass, 0);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices.buffer.get(), 0, vertices.size);
    wgpuRenderPassEncoderSetIndexBuffer(pass, indices.buffer.get(), WGPUIndexFormat_Uint32, 0, indices.size);
    wgpuRenderPassEncoderDrawIndexed(pass, range.count, 1, range.first, 0, 0);
    ++draw_calls;
  };
  // The order within a run matters: wipe, count, paint, then smooth the edge over the fill. A
  // cover quad paints wherever the count under it is not zero, whichever stroke made it, so
  // overlapping strokes must be in separate runs, drawn in stroke order. Ranges hold a first index
  // and a count: a run after two squares starts its stencil range at 24, since each square's fan
  // has four triangles of three indices.
  for (const fill_buffers::DrawRun& run : runs_) {
    draw(pipelines_.clear, cover_vertices_, cover_indices_, run.cover);
    draw(pipelines_.stencil, stencil_vertices_, stencil_indices_, run.stencil);
    draw(pipelines_.color, cover_vertices_, cover_indices_, run.cover);
    draw(pipelines_.aa, ribbon_vertices_, ribbon_indices_, run.ribbon);
  }
}

}  // namespace varkel_plugin_freedraw::renderer
