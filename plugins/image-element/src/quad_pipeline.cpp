/*
 * Sets up and draws the rectangles that cards are made of, on WebGPU. create builds two pipelines
 * from one shader, a plain one and one that tests the stencil, with the buffers and camera group
 * they share. A caller then makes a group per entity with bind_group, keeps the camera current
 * with update_camera, and passes batches to draw. Group 0 is the camera and group 1 the entity's
 * own data throughout.
 */
#include <varkel_plugin_image_element/quad_pipeline.hpp>

#include <array>

#include <varkel_base/log.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_plugin_image_element::quad_pipeline {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
using varkel_renderer::camera::Camera;
using varkel_renderer::camera::CameraUniform;

template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  // A view of value, not a copy: it holds only as long as value does.
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

std::string named(std::string_view label, std::string_view what) { return std::string(label) + "_" + std::string(what); }

varkel_gpu::Sampler create_sampler(const varkel_gpu::Device& device, const std::string& label) {
  // WebGPU accepts anisotropy above 1 only when all three filters are linear, so changing a filter
  // means lowering maxAnisotropy to 1. Clamping repeats the edge texels, which keeps the opposite
  // side of the picture from bleeding in at the border.
  const WGPUSamplerDescriptor sampler{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view(label.c_str()),
      .addressModeU = WGPUAddressMode_ClampToEdge,
      .addressModeV = WGPUAddressMode_ClampToEdge,
      .addressModeW = WGPUAddressMode_ClampToEdge,
      .magFilter = WGPUFilterMode_Linear,
      .minFilter = WGPUFilterMode_Linear,
      .mipmapFilter = WGPUMipmapFilterMode_Linear,
      .lodMinClamp = 0.0f,
      .lodMaxClamp = 32.0f,
      .compare = WGPUCompareFunction_Undefined,
      .maxAnisotropy = 16,
  };
  return varkel_gpu::Sampler::adopt(wgpuDeviceCreateSampler(device.get(), &sampler));
}

}  // namespace

// Gives nullopt, after logging, when the shader or either pipeline fails, so a caller never gets a
// quad with just one of the two pipelines.
std::optional<QuadPipeline> QuadPipeline::create(const varkel_renderer::gpu::GpuContext& context, std::string_view label,
                                                 std::string_view shader_wgsl, const char* log_target, Group group) {
  const auto log = varkel_base::log::logger(log_target);
  const auto& device = context.device;
  QuadPipeline quad;
  quad.label = std::string(label);
  // The binding numbers must match the shader's @binding values and the entries made in
  // bind_group. The uniform stands first because an untextured quad keeps only the first entry.
  const std::array entries{gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
                           gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
                           gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment)};
  const bool textured = group == Group::Textured;
  quad.layout = gpu_objects::create_bind_group_layout(device, named(label, "bind_group_layout"),
                                                      std::span(entries).first(textured ? 3 : 1));
  const auto camera_layout = gpu_objects::create_bind_group_layout(
      device, named(label, "camera_bind_group_layout"),
      std::array{gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment)});
  // All pieces are compiled as one module, so shader_wgsl can use what the camera and quad parts
  // declare but must not declare the same names again. The texture declarations are there only for
  // a textured quad.
  auto shader = varkel_gpu::create_shader_module(
      *context.gpu, named(label, "shader"),
      std::string(varkel_renderer::camera::kCameraUniformWgsl) + kQuadWgsl + (textured ? kQuadTextureWgsl : "") +
          std::string(shader_wgsl));
  if (!shader) {
    log->error("{} shader: {}", label, varkel_gpu::to_string(shader.error()));
    return std::nullopt;
  }
  // The position in this array is the group number: draw binds the camera at 0 and the entity's
  // group at 1.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), quad.layout.get()};
  // Each vertex is 16 bytes: two floats of position at byte 0, then two of texture coordinate at
  // byte 8.
  const WGPUVertexAttribute attributes[] = {{nullptr, WGPUVertexFormat_Float32x2, 0, 0},
                                            {nullptr, WGPUVertexFormat_Float32x2, 8, 1}};
  const WGPUVertexBufferLayout vertex_layout{nullptr, WGPUVertexStepMode_Vertex, 16, 2, attributes};
  const std::string pipeline_label = named(label, "pipeline");
  auto pipeline = varkel_renderer::pipeline::create_pipeline(
      context, {.label = pipeline_label,
                .shader = &*shader,
                .bind_group_layouts = layouts,
                .vertex_buffers = {&vertex_layout, 1},
                .blend = varkel_renderer::pipeline::Blend::StraightAlpha,
                .depth_stencil = {},
                .sample_count = context.sample_count});
  if (!pipeline) {
    log->error("{} pipeline: {}", label, varkel_gpu::to_string(pipeline.error()));
    return std::nullopt;
  }
  quad.pipeline = std::move(*pipeline);
  varkel_renderer::pipeline::DepthStencil inside;
  // Pixels pass only where the stencil equals the reference that draw sets. The zero write mask
  // leaves the stencil untouched, so later items can test against the same values.
  inside.stencil.compare = WGPUCompareFunction_Equal;
  inside.stencil.write_mask = 0;
  const std::string clipped_label = named(label, "clipped_pipeline");
  auto clipped = varkel_renderer::pipeline::create_pipeline(
      context, {.label = clipped_label,
                .shader = &*shader,
                .bind_group_layouts = layouts,
                .vertex_buffers = {&vertex_layout, 1},
                .blend = varkel_renderer::pipeline::Blend::StraightAlpha,
                .depth_stencil = inside,
                .sample_count = context.sample_count});
  if (!clipped) {
    log->error("{} clipped pipeline: {}", label, varkel_gpu::to_string(clipped.error()));
    return std::nullopt;
  }
  quad.clipped_pipeline = std::move(*clipped);
  // A default camera gives the buffer its size and valid contents until the first update_camera.
  const auto camera = CameraUniform::from_camera(Camera{});
  quad.camera_buffer = gpu_objects::create_buffer_init(device, context.queue, named(label, "camera_buffer"),
                                                       WGPUBufferUsage_Uniform, bytes_of(camera));
  const WGPUBindGroupEntry camera_entry{nullptr, 0, quad.camera_buffer.get(), 0, sizeof camera, nullptr, nullptr};
  quad.camera_bind_group = gpu_objects::create_bind_group(device, named(label, "camera_bind_group"),
                                                          camera_layout, {&camera_entry, 1});
  // An untextured quad has no sampler, which is fine because bind_group cuts that entry off when
  // no view is given.
  if (textured) quad.sampler = create_sampler(device, named(label, "sampler"));
  // Position and texture coordinate are the same corner of the unit square.
  const std::array<float, 16> corners{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
  quad.vertex_buffer = gpu_objects::create_buffer_init(device, context.queue, named(label, "vertex_buffer"),
                                                       WGPUBufferUsage_Vertex, std::as_bytes(std::span(corners)));
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
  quad.index_buffer = gpu_objects::create_buffer_init(device, context.queue, named(label, "index_buffer"),
                                                      WGPUBufferUsage_Index, std::as_bytes(std::span(indices)));
  return quad;
}

void QuadPipeline::update_camera(const Camera& camera, const varkel_renderer::gpu::GpuContext& context) const {
  const auto uniform = CameraUniform::from_camera(camera);
  // Queue writes land before the commands of the next submit, so all draws in one submit see the
  // last camera written, even those recorded earlier.
  wgpuQueueWriteBuffer(context.queue.get(), camera_buffer.get(), 0, &uniform, sizeof uniform);
}

// Pass a view exactly when the quad was created as Textured. The number of entries must equal that
// of the layout, or WebGPU rejects the group.
varkel_gpu::BindGroup QuadPipeline::bind_group(const varkel_renderer::gpu::GpuContext& context,
                                               const varkel_gpu::Buffer& uniform, std::size_t uniform_size,
                                               const varkel_gpu::TextureView* view) const {
  const WGPUBindGroupEntry entries[] = {
      {nullptr, 0, uniform.get(), 0, uniform_size, nullptr, nullptr},
      {nullptr, 1, nullptr, 0, 0, nullptr, view != nullptr ? view->get() : nullptr},
      {nullptr, 2, nullptr, 0, 0, sampler.get(), nullptr},
  };
  return gpu_objects::create_bind_group(context.device, named(label, "bind_group"), layout,
                                        std::span(entries).first(view != nullptr ? 3 : 1));
}

// Items keep their batch order. State is set only when it changes: stencil values 0, 0, 2, 2, 3, 0
// set a pipeline three times and a reference twice.
void QuadPipeline::draw(const varkel_renderer::runtime::RenderBatch& batch, varkel_renderer::runtime::RenderContext& context,
                        const GroupOf& group_of, const ClippedOf& clipped_of) const {
  const auto pass = context.pass.get();
  // Empty compares unequal to both true and false, so the first drawn item always binds a pipeline
  // and the buffers.
  std::optional<bool> clipping;
  std::uint32_t reference = 0;
  for (const auto& item : batch.items) {
    const varkel_gpu::BindGroup* group = group_of(item.entity);
    // An entity with no group is skipped, and it does not count as a draw call.
    if (group == nullptr) continue;
    // Zero means not clipped, also for every item when no clipped_of was given.
    const std::uint32_t stencil = clipped_of ? clipped_of(item.entity) : 0;
    if (const bool clipped = stencil != 0; clipping != clipped) {
      clipping = clipped;
      wgpuRenderPassEncoderSetPipeline(pass, clipped ? clipped_pipeline.get() : pipeline.get());
      wgpuRenderPassEncoderSetBindGroup(pass, 0, camera_bind_group.get(), 0, nullptr);
      // 64 bytes are 4 corners of 4 floats, and the 24 below are 6 indices of 4 bytes. Both must
      // follow any change to the arrays in create.
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertex_buffer.get(), 0, 64);
      wgpuRenderPassEncoderSetIndexBuffer(pass, index_buffer.get(), WGPUIndexFormat_Uint32, 0, 24);
    }
    // Starting from 0, which is never a clipping value, makes the first clipped item set its
    // reference. Unclipped items leave it alone, as their pipeline does not test it.
    if (stencil != 0 && stencil != reference) {
      reference = stencil;
      wgpuRenderPassEncoderSetStencilReference(pass, stencil);
    }
    wgpuRenderPassEncoderSetBindGroup(pass, 1, group->get(), 0, nullptr);
    wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
    ++context.draw_calls;
  }
}

}  // namespace varkel_plugin_image_element::quad_pipeline
