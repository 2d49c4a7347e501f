// The GPU half of the line renderer: its two pipelines, its instance buffers and its draws.
#include <varkel_plugin_line_element/lines_renderer.hpp>

#include <string>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "renderer/line_shaders.wgsl.hpp"

namespace varkel_plugin_line_element::renderer {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace pipeline = varkel_renderer::pipeline;
using varkel_renderer::gpu::GpuContext;


// The camera uniform declaration goes in front of each shader body, so all three see the same
// camera binding. The strings live as long as the program, which lets the accessors below hand out
// raw pointers into them.
const std::string kLineSource = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kLineShader;
const std::string kArrowSource = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kArrowShader;
const std::string kHandleSource = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kHandleShader;

// CopyDst is needed by wgpuQueueWriteBuffer and Vertex by the draws. A buffer created without
// either flag would fail validation at that use.
constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;

// The render host's shared depth-stencil target: the test always passes, nothing is written.
pipeline::DepthStencil untouched() {
  pipeline::DepthStencil state;
  // With both masks zero, no stencil bit takes part in the compare and none is changed. The
  // pipelines still have to declare the state, because it must agree with the depth-stencil
  // attachment of the pass they draw in.
  state.stencil.read_mask = 0;
  state.stencil.write_mask = 0;
  return state;
}

// Lets the device-independent sync(InstanceSink&) write to real GPU buffers. It refers to the
// renderer's own buffer members, so growing swaps the buffer the draws will bind. It must not
// outlive the context or the renderer; sync(const GpuContext&) keeps it on the stack for one call.
class GpuSink final : public InstanceSink {
 public:
  GpuSink(const GpuContext& context, varkel_gpu::Buffer& lines, varkel_gpu::Buffer& arrows)
      : context_(context), lines_(lines), arrows_(arrows) {}
  // The new buffer replaces the old one and does not receive its contents, so the caller has to
  // write every instance again after growing. Capacity counts instances and is widened to 64 bits
  // before the multiplication, so the byte size cannot wrap at 32 bits.
  void grow_lines(std::uint32_t capacity) override {
    lines_ = gpu_objects::create_buffer(context_.device, "line-instance-buffer", kInstanceUsage,
                                        std::uint64_t{capacity} * kLineStride);
  }
  void grow_arrows(std::uint32_t capacity) override {
    arrows_ = gpu_objects::create_buffer(context_.device, "arrow-instance-buffer", kInstanceUsage,
                                         std::uint64_t{capacity} * kArrowStride);
  }
  // The offset is in bytes, not instances. The write is skipped while no buffer exists; init_gpu
  // marks the renderer dirty, so the data is sent again once there is one.
  void write_lines(std::uint64_t offset, std::span<const LineInstance> instances) override {
    if (lines_) wgpuQueueWriteBuffer(context_.queue.get(), lines_.get(), offset, instances.data(), instances.size_bytes());
  }
  void write_arrows(std::uint64_t offset, std::span<const ArrowInstance> arrows) override {
    if (arrows_) wgpuQueueWriteBuffer(context_.queue.get(), arrows_.get(), offset, arrows.data(), arrows.size_bytes());
  }

 private:
  const GpuContext& context_;
  varkel_gpu::Buffer& lines_;
  varkel_gpu::Buffer& arrows_;
};

}  // namespace

// The pointer belongs to the static string above, so callers must not free it.
const char* line_shader_source() { return kLineSource.c_str(); }
const char* arrow_shader_source() { return kArrowSource.c_str(); }
const char* handle_shader_source() { return kHandleSource.c_str(); }

// Everything that can return an error is built in locals first. If a shader or pipeline fails, the
// function returns before any member is touched, and the renderer keeps the pipelines and buffers
// it had.
std::expected<void, varkel_gpu::GpuError> LinesRenderer::init_gpu(const GpuContext& context,
                                                                  const varkel_gpu::BindGroupLayout& camera_layout) {
  auto line_shader = varkel_gpu::create_shader_module(*context.gpu, "line-shader", kLineSource);
  if (!line_shader) return std::unexpected(line_shader.error());
  auto arrow_shader = varkel_gpu::create_shader_module(*context.gpu, "arrow-shader", kArrowSource);
  if (!arrow_shader) return std::unexpected(arrow_shader.error());
  // The camera layout is the sole entry and so becomes group 0, the index each draw passes to
  // SetBindGroup.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get()};
  // Each entry gives format, byte offset and shader location. The fields are packed without gaps:
  // the vec4 at 48 ends at 64 where the next float starts, and the last one, at 100, ends at 116.
  // Offsets must follow the memory layout of LineInstance and locations the inputs of the line
  // shader, so a changed field means changing all three together.
  const WGPUVertexAttribute line_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},   {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
      {nullptr, WGPUVertexFormat_Float32x2, 16, 2},  {nullptr, WGPUVertexFormat_Float32x2, 24, 3},
      {nullptr, WGPUVertexFormat_Float32x4, 32, 4},  {nullptr, WGPUVertexFormat_Float32x4, 48, 5},
      {nullptr, WGPUVertexFormat_Float32, 64, 6},    {nullptr, WGPUVertexFormat_Float32, 68, 7},
      {nullptr, WGPUVertexFormat_Float32, 72, 8},    {nullptr, WGPUVertexFormat_Float32x2, 76, 9},
      {nullptr, WGPUVertexFormat_Float32x2, 84, 10}, {nullptr, WGPUVertexFormat_Float32x2, 92, 11},
      {nullptr, WGPUVertexFormat_Float32x4, 100, 12},
  };
  // Tip, direction, colour, thickness and style, in the order in which rebuild_arrows fills an
  // ArrowInstance: 8 + 8 + 16 + 4 + 4 = 40 bytes.
  const WGPUVertexAttribute arrow_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0}, {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 2}, {nullptr, WGPUVertexFormat_Float32, 32, 3},
      {nullptr, WGPUVertexFormat_Float32, 36, 4},
  };
  // Instance stepping hands the same record to every vertex of one line. There is no per-vertex
  // buffer, so the shader has only the vertex index to tell the corners and segments apart.
  const WGPUVertexBufferLayout line_buffers[] = {
      {nullptr, WGPUVertexStepMode_Instance, kLineStride, std::size(line_attributes), line_attributes}};
  const WGPUVertexBufferLayout arrow_buffers[] = {
      {nullptr, WGPUVertexStepMode_Instance, kArrowStride, std::size(arrow_attributes), arrow_attributes}};
  auto lines = pipeline::create_pipeline(context, {.label = "line-pipeline",
                                                   .shader = &*line_shader,
                                                   .bind_group_layouts = layouts,
                                                   .vertex_buffers = line_buffers,
                                                   .blend = pipeline::Blend::StraightAlpha,
                                                   .depth_stencil = untouched(),
                                                   .sample_count = context.sample_count});
  if (!lines) return std::unexpected(lines.error());
  auto arrows = pipeline::create_pipeline(context, {.label = "arrow-pipeline",
                                                    .shader = &*arrow_shader,
                                                    .bind_group_layouts = layouts,
                                                    .vertex_buffers = arrow_buffers,
                                                    .blend = pipeline::Blend::StraightAlpha,
                                                    .depth_stencil = untouched(),
                                                    .sample_count = context.sample_count});
  if (!arrows) return std::unexpected(arrows.error());
  // From here on nothing returns an error, so both pipelines are replaced together.
  line_pipeline_ = std::move(*lines);
  arrow_pipeline_ = std::move(*arrows);
  // Sized from the current capacities, which may have grown since the start. sync grows a buffer
  // only when a count exceeds its capacity, so a smaller buffer here would be overrun by the next
  // upload.
  line_buffer_ = gpu_objects::create_buffer(context.device, "line-instance-buffer", kInstanceUsage,
                                            std::uint64_t{line_capacity_} * kLineStride);
  arrow_buffer_ = gpu_objects::create_buffer(context.device, "arrow-instance-buffer", kInstanceUsage,
                                             std::uint64_t{arrow_capacity_} * kArrowStride);
  // Whatever was uploaded before went to the old buffers.
  renderer_dirty_ = true;
  return {};
}

// Call this after edits and before recording draws: the draws take their counts from the synced
// arrays and their data from these buffers.
void LinesRenderer::sync(const GpuContext& context) {
  GpuSink sink(context, line_buffer_, arrow_buffer_);
  sync(sink);
}

// Draws the chosen lines straight from the shared buffers and returns the number of draw calls.
// The order of ids has no effect: the runs are sorted by buffer position, and all lines are
// painted before all arrows. Use render_regular_subset_compacted when the order of ids must decide
// what lies on top.
std::uint32_t LinesRenderer::render_regular_subset(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                                   std::span<const std::uint64_t> ids) const {
  if (!line_pipeline_ || !camera) return 0;
  const SubsetRuns runs = subset_runs(ids);
  std::uint32_t draws = 0;
  if (!instances_.empty() && !runs.lines.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, line_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, line_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    for (const DrawRun& run : runs.lines) {
      // The run's first position is passed as first instance, so a run of first 5, count 3 and 6
      // vertices draws instances 5 to 7.
      wgpuRenderPassEncoderDraw(pass, run.vertices, run.count, 0, run.first);
      ++draws;
    }
  }
  if (!arrows_.empty() && !runs.arrows.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, arrow_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, arrow_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    for (const DrawRun& run : runs.arrows) {
      wgpuRenderPassEncoderDraw(pass, 6, run.count, 0, run.first);
      ++draws;
    }
  }
  return draws;
}

// Copies the chosen instances into temporary buffers in the order of ids, so later ids paint over
// earlier ones, with at most one draw for lines and one for arrows. Repeated ids are drawn
// repeatedly. The data comes from the arrays of the last sync, so edits made since then do not
// show.
std::uint32_t LinesRenderer::render_regular_subset_compacted(WGPURenderPassEncoder pass,
                                                             const varkel_gpu::BindGroup& camera,
                                                             std::span<const std::uint64_t> ids,
                                                             const GpuContext& context) const {
  if (!line_pipeline_ || !camera) return 0;
  std::vector<LineInstance> lines;
  std::vector<ArrowInstance> arrows;
  std::uint32_t vertices = 0;
  for (const std::uint64_t id : ids) {
    const auto index = index_of(id);
    // Unknown ids are passed over, and so are lines added after the last sync, whose index may lie
    // beyond the synced arrays.
    if (!index || *index >= draw_order_.size() || draw_order_[*index] >= instances_.size()) continue;
    const LineInstance& instance = instances_[draw_order_[*index]];
    lines.push_back(instance);
    // One draw has one vertex count, so the largest wins. A straight line (1 segment, 6 vertices)
    // next to a curve of 60 segments is drawn with 360 vertices.
    vertices = std::max(vertices, static_cast<std::uint32_t>(instance.line_params[1]) * 6);
    if (*index < arrow_spans_.size()) {
      // Spans are indexed by line, not by draw position, hence *index here and draw_order_ above.
      const auto [first, count] = arrow_spans_[*index];
      for (std::uint32_t i = first; i < first + count && i < arrows_.size(); ++i) arrows.push_back(arrows_[i]);
    }
  }
  std::uint32_t draws = 0;
  // The temporary buffers stay alive until the pass is submitted: the encoder holds them.
  if (!lines.empty() && vertices > 0) {
    const auto buffer = gpu_objects::create_buffer_init(context.device, context.queue, "line-ordered-instance-buffer",
                                                        WGPUBufferUsage_Vertex, std::as_bytes(std::span(lines)));
    wgpuRenderPassEncoderSetPipeline(pass, line_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, buffer.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, vertices, static_cast<std::uint32_t>(lines.size()), 0, 0);
    ++draws;
  }
  if (!arrows.empty()) {
    const auto buffer = gpu_objects::create_buffer_init(context.device, context.queue, "line-ordered-arrow-buffer",
                                                        WGPUBufferUsage_Vertex, std::as_bytes(std::span(arrows)));
    wgpuRenderPassEncoderSetPipeline(pass, arrow_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, buffer.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(arrows.size()), 0, 0);
    ++draws;
  }
  return draws;
}

// Draws everything with at most two calls. Each line costs max_segments_ * 6 vertices, so a single
// curve of 60 segments raises every straight line to 360; the runs of render_regular_subset avoid
// that cost at the price of more calls.
std::uint32_t LinesRenderer::render_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera) const {
  if (!line_pipeline_ || !camera || lines_.empty()) return 0;
  std::uint32_t draws = 0;
  if (!instances_.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, line_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, line_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, max_segments_ * 6, static_cast<std::uint32_t>(instances_.size()), 0, 0);
    ++draws;
  }
  // Arrows come second so that they cover the line ends beneath them.
  if (!arrows_.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, arrow_pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, arrow_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(arrows_.size()), 0, 0);
    ++draws;
  }
  return draws;
}

}  // namespace varkel_plugin_line_element::renderer
