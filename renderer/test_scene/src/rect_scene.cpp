#include <varkel_renderer/test_scene/rect_scene.hpp>

#include <bit>
#include <string>

#include <varkel_renderer/camera.hpp>

namespace varkel_renderer::test_scene {
namespace {

using varkel_gpu::string_view;

const std::string kShader = std::string(camera::kCameraUniformWgsl) + R"(
@group(0) @binding(0) var<uniform> camera: CameraUniform;

struct VertexOut {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) rect: vec4<f32>,
           @location(1) colour: vec4<f32>) -> VertexOut {
  var corners = array<vec2<f32>, 6>(vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                     vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
  let world = mix(rect.xy, rect.zw, corners[vertex]);
  var out: VertexOut;
  out.position = camera.view_proj * vec4(world, 0.0, 1.0);
  out.colour = colour;
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> { return in.colour; }
)";

}  // namespace

std::expected<RectScene, varkel_gpu::GpuError> RectScene::create(
    varkel_gpu::Gpu& gpu, const varkel_gpu::BindGroupLayout& camera_layout) {
  auto module = varkel_gpu::create_shader_module(gpu, "test_rect_shader", kShader);
  if (!module) return std::unexpected(std::move(module.error()));
  const WGPUBindGroupLayout layouts[] = {camera_layout.get()};
  const WGPUPipelineLayoutDescriptor layout_descriptor{nullptr, string_view("test_rect_pipeline_layout"),
                                                       1, layouts, 0};
  const auto layout = varkel_gpu::PipelineLayout::adopt(
      wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));

  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x4, 0, 0},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 1},
  };
  const WGPUVertexBufferLayout instance_layout{nullptr, WGPUVertexStepMode_Instance,
                                               sizeof(RectInstance), 2, attributes};
  const WGPUBlendState premultiplied{
      {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
      {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha}};
  const WGPUColorTargetState target{nullptr, WGPUTextureFormat_RGBA8UnormSrgb, &premultiplied,
                                    WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, module->get(), string_view("fs_main"), 0, nullptr, 1, &target};
  const WGPUStencilFaceState keep{WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                  WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
  const WGPUDepthStencilState depth{
      .nextInChain = nullptr,
      .format = WGPUTextureFormat_Depth24PlusStencil8,
      .depthWriteEnabled = 0,
      .depthCompare = WGPUCompareFunction_Always,
      .stencilFront = keep,
      .stencilBack = keep,
      .stencilReadMask = 0xFFFFFFFF,
      .stencilWriteMask = 0xFFFFFFFF,
      .depthBias = 0,
      .depthBiasSlopeScale = 0.0f,
      .depthBiasClamp = 0.0f,
  };
  const WGPURenderPipelineDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view("test_rect_pipeline"),
      .layout = layout.get(),
      .vertex = {nullptr, module->get(), string_view("vs_main"), 0, nullptr, 1, &instance_layout},
      .primitive = {nullptr, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined,
                    WGPUFrontFace_CCW, WGPUCullMode_None, 0},
      .depthStencil = &depth,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  auto pipeline = varkel_gpu::create_render_pipeline(gpu, descriptor);
  if (!pipeline) return std::unexpected(std::move(pipeline.error()));
  RectScene scene(gpu);
  scene.pipeline_ = std::move(*pipeline);
  return scene;
}

void RectScene::set_rects(std::span<const RectInstance> rects) {
  const std::uint64_t bytes = rects.size_bytes();
  if (bytes > capacity_) {
    capacity_ = std::bit_ceil(bytes);
    const WGPUBufferDescriptor descriptor{nullptr, string_view("test_rect_instances"),
                                          WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                          capacity_, 0};
    instances_ = varkel_gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu_->device().get(), &descriptor));
  }
  if (bytes != 0) wgpuQueueWriteBuffer(gpu_->queue().get(), instances_.get(), 0, rects.data(), bytes);
  count_ = static_cast<std::uint32_t>(rects.size());
}

void RectScene::draw(backend::TextureFrame& frame, const varkel_gpu::BindGroup& camera) const {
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
  if (count_ != 0) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, instances_.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass.get(), 6, count_, 0, 0);
    ++frame.draw_calls;
  }
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace varkel_renderer::test_scene
