/*
 * Draws any number of world rectangles with one instanced draw call. create compiles the shader
 * and builds the pipeline against the caller's camera layout, set_rects uploads the instances and
 * remembers their count, and draw records a pass of its own into an open frame. The vertex buffer
 * layout, the shader's inputs and RectInstance describe the same 32 bytes and must change
 * together.
 */
#include <varkel_renderer/test_scene/rect_scene.hpp>

#include <string>

#include <varkel_base/try.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_renderer::test_scene {
namespace {

using varkel_gpu::string_view;

// The camera's WGSL comes first because the code below uses its CameraUniform type. Coverage per
// axis adds the distances to both edges in pixels, each capped at 0.5: a pixel centre 0.25 inside
// the left edge of a wide rectangle gets 0.25 + 0.5 = 0.75, and one in the middle of a rectangle
// 0.2 pixels wide gets 0.1 + 0.1 = 0.2. Taking dpdx of x and dpdy of y assumes a camera without
// rotation. The output is multiplied by alpha to suit the pipeline's premultiplied blend.
const std::string kShader = std::string(camera::kCameraUniformWgsl) + R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  // World distances to the left, top, right and bottom edges (negative outside).
  @location(0) edges: vec4<f32>,
  @location(1) @interpolate(flat) colour: vec4<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) rect: vec4<f32>,
           @location(1) colour: vec4<f32>) -> VertexOut {
  // A strip of two triangles.
  var corners = array<vec2<f32>, 4>(vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0));
  // Half a screen pixel of margin: every pixel whose square an edge crosses is drawn.
  let margin = 0.5 / max(camera.zoom, 0.0001);
  let world = mix(rect.xy - margin, rect.zw + margin, corners[vertex]);
  var out: VertexOut;
  out.position = camera.view_proj * vec4(world, 0.0, 1.0);
  out.edges = vec4(world - rect.xy, rect.zw - world);
  out.colour = colour;
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
  // The share of this pixel's square that the rectangle covers, axis by axis.
  let pixel = vec2(abs(dpdx(in.edges.x)), abs(dpdy(in.edges.y)));
  let to_min = in.edges.xy / pixel;
  let to_max = in.edges.zw / pixel;
  let cover = clamp(min(to_min, vec2(0.5)) + min(to_max, vec2(0.5)), vec2(0.0), vec2(1.0));
  let alpha = in.colour.a * cover.x * cover.y;
  return vec4(in.colour.rgb * alpha, alpha);
}
)";

}  // namespace

std::vector<RectInstance> board_grid() {
  std::vector<RectInstance> rects;
  rects.reserve(100 * 100);
  for (int row = 0; row < 100; ++row)
    for (int col = 0; col < 100; ++col) {
      // The steps are 1280 / 100 = 12.8 and 720 / 100 = 7.2, which leaves gaps of 2.8 and 2.2, so
      // no two rectangles overlap. The last one starts at (627.2, 352.8) and ends at (637.2,
      // 357.8), inside the view.
      const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
      rects.push_back({{x, y, x + 10.0f, y + 5.0f}, {col / 100.0f, row / 100.0f, 0.5f, 1.0f}});
    }
  return rects;
}

std::expected<RectScene, varkel_gpu::GpuError> RectScene::create(
    const gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  const auto module = VARKEL_TRY(varkel_gpu::create_shader_module(*context.gpu, "test_rect_shader", kShader));
  const WGPUBindGroupLayout layouts[] = {camera_layout.get()};
  // Offset 0 is rect and offset 16 is colour, at the shader locations 0 and 1.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x4, 0, 0},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 1},
  };
  // The buffer advances once per instance; the four corners come from the vertex index, so there
  // is no vertex data for them.
  const WGPUVertexBufferLayout instance_layout{nullptr, WGPUVertexStepMode_Instance,
                                               sizeof(RectInstance), 2, attributes};
  const pipeline::PipelineDescription description{
      .label = "test_rect_pipeline",
      .shader = &module,
      .bind_group_layouts = layouts,
      .vertex_buffers = {&instance_layout, 1},
      .topology = WGPUPrimitiveTopology_TriangleStrip,
      .blend = pipeline::Blend::Premultiplied,
      .depth_stencil = {},
      .sample_count = context.sample_count,
  };
  auto pipeline = VARKEL_TRY(pipeline::create_pipeline(context, description));
  return RectScene(context, std::move(pipeline));
}

std::expected<void, varkel_gpu::GpuError> RectScene::set_rects(std::span<const RectInstance> rects) {
  // A failed write returns here and leaves count_ at its former value.
  VARKEL_TRY(instances_.write(*gpu_, rects));
  count_ = static_cast<std::uint32_t>(rects.size());
  return {};
}

void RectScene::draw(backend::TextureFrame& frame, const varkel_gpu::BindGroup& camera) const {
  // Loading keeps what earlier passes drew into the frame, and the rectangles blend over it.
  const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                             nullptr, WGPULoadOp_Load, WGPUStoreOp_Store,
                                             {0.0, 0.0, 0.0, 0.0}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, string_view("test_rect_pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  const auto pass = varkel_gpu::RenderPassEncoder::adopt(
      wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor));
  // With no rectangles the pass still opens and ends, but nothing is bound and no draw call is
  // counted.
  if (count_ != 0) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, camera.get(), 0, nullptr);
    // Binds just the bytes of the current instances, however large the buffer has grown.
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, instances_.buffer().get(), 0,
                                         std::uint64_t{count_} * sizeof(RectInstance));
    wgpuRenderPassEncoderDraw(pass.get(), 4, count_, 0, 0);
    ++frame.draw_calls;
  }
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace varkel_renderer::test_scene
