/*
 * Draws each TestRect as a flat coloured quad and records the calls it receives so that tests can
 * inspect them. In a frame, begin_frame rewinds the instance buffer, prepare turns entities into
 * render items and caches their colours, and render looks those colours up and issues one
 * instanced draw per batch. The pipeline is made in prepare, the first time a GPU and a camera
 * layout are both at hand. Without it render still records the batch size but draws nothing.
 */
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>

#include <algorithm>
#include <bit>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/runtime/item_order.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>

namespace varkel_renderer::testing_plugins {
namespace {

using varkel_core::component_type::key_of;
using varkel_gpu::string_view;

// The camera WGSL goes first because the code below uses its CameraUniform struct. Each corner
// picks between the rect's min and max: for rect (10, 20, 30, 60), vertex 1 with corner (1, 0)
// lands at (30, 20) and vertex 4 at (30, 60).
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

void TestRectPlugin::init(const gpu::GpuContext&) { ++init_calls; }

// Rewinding used_ lets a new frame reuse the instance buffer from its start. It has to happen
// before the frame's first render and not between two batches, or the later batch would overwrite
// instances that the earlier draw still reads.
void TestRectPlugin::begin_frame() {
  ++begin_frame_calls;
  used_ = 0;
}

void TestRectPlugin::resize(const gpu::GpuContext&, std::uint32_t width, std::uint32_t height) {
  resizes.emplace_back(width, height);
}

void TestRectPlugin::init_world(VoskWorld&) { ++init_world_calls; }

// The size is stored before the callback runs, so a callback that looks at update_world_sizes
// finds the current call already counted.
void TestRectPlugin::update_world(VoskWorld&, std::span<const EntityId> entities, double) {
  update_world_sizes.push_back(entities.size());
  if (on_update_world) on_update_world();
}

// Ownership still matters when snapshot_all is set: an entity without a TestRect gets false.
bool TestRectPlugin::prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const {
  return snapshot_all && owns_entity(world, entity);
}

void TestRectPlugin::update_camera(const camera::Camera&, const gpu::GpuContext*) { ++update_camera_calls; }

bool TestRectPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<TestRect>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> TestRectPlugin::deps() const {
  using namespace varkel_core::components;
  return {key_of<TestRect>(), key_of<BoundingBox>(), key_of<Transform>(),
          key_of<ZIndex>(),   key_of<ZOrder>(),      key_of<Parent>()};
}

// Builds the items and refreshes colours_, which render depends on because it is handed no world.
// The call is recorded first, so it counts even when there is no GPU or no entity yields an item.
void TestRectPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                             runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  prepares.push_back({{entities.begin(), entities.end()}, context.full_regather, context.camera_changed});
  if (gpu_ != nullptr && context.camera_bind_group_layout) ensure_pipeline(context.camera_bind_group_layout);
  for (const EntityId entity : entities) {
    const TestRect* rect = world.get<TestRect>(entity);
    const auto bounds = runtime::world_bounds(world, entity);
    // An entity without a rect or without bounds yields no item, and its cached colour is dropped
    // so that a stale item for it would be skipped in render.
    if (rect == nullptr || !bounds) {
      colours_.erase(entity);
      continue;
    }
    colours_[entity] = rect->colour;
    out.push_back({entity, id_, 0, 0, *bounds, 0, 0, varkel_core::components::z_index::kNormalLayer});
  }
}

// Makes the pipeline once and keeps it, so a layout passed later is ignored. If the shader module
// or the pipeline can't be made, pipeline_ stays empty and the next prepare tries again.
void TestRectPlugin::ensure_pipeline(const varkel_gpu::BindGroupLayout& camera_layout) {
  if (pipeline_) return;
  auto module = varkel_gpu::create_shader_module(*gpu_, "test_rect_plugin_shader", kShader);
  if (!module) return;
  // The single layout is group 0, matching the shader's camera binding and the group index set in
  // render.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get()};
  const WGPUPipelineLayoutDescriptor layout_descriptor{nullptr, string_view("test_rect_plugin_layout"), 1, layouts,
                                                       0};
  const auto layout =
      varkel_gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu_->device().get(), &layout_descriptor));
  // Locations 0 and 1 are the shader's rect and colour. Each is four floats, so the colour starts
  // at byte 16 of an Instance; reordering Instance means changing these offsets too.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x4, 0, 0},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 1},
  };
  // Stepping per instance gives the six vertices of a quad the same rect and colour.
  const WGPUVertexBufferLayout instance_layout{nullptr, WGPUVertexStepMode_Instance, sizeof(Instance), 2,
                                               attributes};
  // The source factor is one, so colours must already be multiplied by their alpha.
  // Half-transparent red is (0.5, 0, 0, 0.5), which over white gives (1, 0.5, 0.5).
  const WGPUBlendState premultiplied{
      {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
      {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha}};
  const WGPUColorTargetState target{nullptr, WGPUTextureFormat_RGBA8UnormSrgb, &premultiplied,
                                    WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, module->get(), string_view("fs_main"), 0, nullptr, 1, &target};
  const WGPUStencilFaceState keep{WGPUCompareFunction_Always, WGPUStencilOperation_Keep, WGPUStencilOperation_Keep,
                                  WGPUStencilOperation_Keep};
  // The format has to be declared because a pipeline must match the depth attachment of its pass.
  // Testing always passes and nothing is written, so overlapping rects are layered by draw order
  // alone.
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
      .label = string_view("test_rect_plugin_pipeline"),
      .layout = layout.get(),
      .vertex = {nullptr, module->get(), string_view("vs_main"), 0, nullptr, 1, &instance_layout},
      .primitive = {nullptr, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined, WGPUFrontFace_CCW,
                    WGPUCullMode_None, 0},
      .depthStencil = &depth,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  if (auto pipeline = varkel_gpu::create_render_pipeline(*gpu_, descriptor)) pipeline_ = std::move(*pipeline);
}

void TestRectPlugin::render(backend::RenderBackend&, const runtime::RenderBatch& batch,
                            runtime::RenderContext& context) {
  rendered_batch_sizes.push_back(batch.items.size());
  // No pipeline means prepare has not yet succeeded in making one. Past this line gpu_ can be
  // used, as the pipeline was created through it.
  if (!pipeline_ || !context.camera_bind_group || batch.items.empty()) return;
  std::vector<Instance> instances;
  instances.reserve(batch.items.size());
  for (const runtime::RenderItem& item : batch.items) {
    const auto colour = colours_.find(item.entity);
    // Items without a cached colour are left out, so the instance count can be lower than the
    // batch size; the sizes below come from instances for that reason.
    if (colour == colours_.end()) continue;
    const runtime::BoundingBox& b = item.bounds;
    instances.push_back({{b.min.x, b.min.y, b.max.x, b.max.y}, colour->second});
  }
  const std::uint64_t bytes = instances.size() * sizeof(Instance);
  // With no instances there is nothing to upload or bind, and an unused buffer is not created.
  if (bytes == 0) return;
  // Grows to at least double, rounded up to a power of two. From an empty buffer, 96 bytes give
  // 128; with 96 of 128 used, another 64 do not fit and give 256. The new buffer starts at offset
  // 0 and needs no copy of the earlier instances.
  if (used_ + bytes > capacity_) {
    // Batches already recorded keep the old buffer alive through the pass.
    capacity_ = std::bit_ceil(std::max(bytes, capacity_ * 2));
    const WGPUBufferDescriptor descriptor{nullptr, string_view("test_rect_plugin_instances"),
                                          WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, capacity_, 0};
    instances_ = varkel_gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu_->device().get(), &descriptor));
    used_ = 0;
  }
  // Queue writes take effect before the pass is submitted, so each batch needs its own range of
  // the buffer. Sharing one would make earlier draws show the last batch's rects.
  wgpuQueueWriteBuffer(gpu_->queue().get(), instances_.get(), used_, instances.data(), bytes);
  wgpuRenderPassEncoderSetPipeline(context.pass.get(), pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(context.pass.get(), 0, context.camera_bind_group.get(), 0, nullptr);
  // Binding at used_ makes instance 0 the first rect of this batch, which is why the draw below
  // starts at instance 0.
  wgpuRenderPassEncoderSetVertexBuffer(context.pass.get(), 0, instances_.get(), used_, bytes);
  wgpuRenderPassEncoderDraw(context.pass.get(), 6, static_cast<std::uint32_t>(instances.size()), 0, 0);
  ++context.draw_calls;
  // Advanced last, since the write and the binding above both need the old offset.
  used_ += bytes;
}

}  // namespace varkel_renderer::testing_plugins
