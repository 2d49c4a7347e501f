/*
 * Draws animation instances as instanced quads whose fragment shader reads geometry from storage
 * buffers or data textures. SdfPipeline::create settles that choice once, and the shader text and
 * table layout both follow it. Before draw, a composition needs its bind group from
 * bind_composition, and the instances must have been uploaded. The camera fallback builds a
 * separate uniform, layout and bind group.
 */
#include <varkel_plugin_animation/renderer_sdf/pipeline.hpp>

#include <algorithm>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/instanced_quads.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "shader.wgsl.hpp"

namespace varkel_plugin_animation::renderer_sdf {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace instanced_quads = varkel_renderer::instanced_quads;
namespace pipeline = varkel_renderer::pipeline;
using varkel_renderer::gpu::GpuContext;

constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
// One word for each of six vertices, read by the shader stage as Float32; all-zero bits are 0.0 in
// either type.
constexpr std::array<std::uint32_t, 6> kCompat{};

WGPUBindGroupLayoutEntry array_entry(std::uint32_t binding, bool data_textures, WGPUTextureSampleType type) {
  return instanced_quads::table_entry(binding, data_textures, WGPUShaderStage_Fragment, type);
}

WGPUBindGroupEntry buffer_entry(std::uint32_t binding, const varkel_gpu::Buffer& buffer) {
  return instanced_quads::buffer_entry(binding, buffer, WGPU_WHOLE_SIZE);
}

}  // namespace

std::string fragment_shader_text(bool data_textures) {
  // The texture variant puts the prelude ahead of its bindings, so the inserted text carries both.
  std::string bindings = data_textures
                             ? std::string(varkel_renderer::data_texture::kPrelude) + wgsl::kTextureBindings
                             : std::string(wgsl::kStorageBindings);
  std::string source = wgsl::kFragment;
  const std::string_view marker = wgsl::kGeometryMarker;
  // Replaces each marker and resumes the search after the inserted text, so that text is not
  // scanned again and the loop cannot revisit its own output.
  for (auto at = source.find(marker); at != std::string::npos; at = source.find(marker, at + bindings.size())) {
    source.replace(at, marker.size(), bindings);
  }
  return source;
}

// Builds a camera bind group with a single uniform at binding 0, visible to both shader stages. It
// is filled from fixed camera values at creation.
CameraFallback create_camera_fallback(const GpuContext& context) {
  CameraFallback fallback;
  const WGPUBindGroupLayoutEntry entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  fallback.layout = gpu_objects::create_bind_group_layout(context.device, "animation_camera_layout", {&entry, 1});
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1.0f});
  fallback.buffer = gpu_objects::create_buffer_init(context.device, context.queue, "animation_camera_buffer",
                                                    WGPUBufferUsage_Uniform, std::as_bytes(std::span(&camera, 1)));
  const WGPUBindGroupEntry binding = buffer_entry(0, fallback.buffer);
  fallback.bind_group =
      gpu_objects::create_bind_group(context.device, "animation_camera_bind_group", fallback.layout, {&binding, 1});
  return fallback;
}

std::expected<SdfPipeline, varkel_gpu::GpuError> SdfPipeline::create(const GpuContext& context,
                                                                     const varkel_gpu::BindGroupLayout& camera_layout) {
  SdfPipeline made;
  // Read from the context before anything else, because the table entries and the fragment source
  // below must agree on the same kind of binding.
  made.data_textures_ = instanced_quads::data_textures(context);
  const bool textures = made.data_textures_;
  // Bindings 1 to 4 must keep the order in which bind_composition fills its entries, since the
  // sample type differs by slot.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Fragment),
      array_entry(1, textures, WGPUTextureSampleType_UnfilterableFloat),
      array_entry(2, textures, WGPUTextureSampleType_Uint),
      array_entry(3, textures, WGPUTextureSampleType_Sint),
      array_entry(4, textures, WGPUTextureSampleType_Uint),
  };
  const WGPUVertexAttribute compat{nullptr, WGPUVertexFormat_Float32, 0, 0};
  // Offsets and formats must match the field layout of SdfAnimationInstance: two float pairs at 0
  // and 8, an integer at 16 and a float at 20. Shader locations start at 1 because the per-vertex
  // buffer holds location 0.
  const WGPUVertexAttribute instance[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 1},
      {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Uint32, 16, 3},
      {nullptr, WGPUVertexFormat_Float32, 20, 4},
  };
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, sizeof(std::uint32_t), 1, &compat},
      {nullptr, WGPUVertexStepMode_Instance, sizeof(SdfAnimationInstance), std::size(instance), instance},
  };
  pipeline::DepthStencil depth_stencil;
  // With both masks zero, drawing leaves the stencil contents unchanged and compares no stencil
  // bits.
  depth_stencil.stencil.read_mask = 0;
  depth_stencil.stencil.write_mask = 0;
  // Premultiplied blending expects the fragment shader to output colour already multiplied by
  // alpha. On failure the error is returned before any vertex buffer is created.
  auto quads = instanced_quads::InstancedQuads::create(
      context, camera_layout,
      {.label = "animation-sdf-pipeline",
       .layout_label = "animation-sdf-bind-group-layout",
       .shader_label = "animation-sdf-vertex-shader",
       .shader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kVertex,
       .fragment_label = "animation-sdf-fragment-shader",
       .fragment = fragment_shader_text(textures),
       .tables = entries,
       .vertex_buffers = buffers,
       .blend = pipeline::Blend::Premultiplied,
       .depth_stencil = depth_stencil});
  if (!quads) return std::unexpected(quads.error());
  made.quads_ = std::move(*quads);
  made.compat_ = gpu_objects::create_buffer_init(context.device, context.queue,
                                                 "animation-sdf-webgl2-compat-vertex-buffer", WGPUBufferUsage_Vertex,
                                                 std::as_bytes(std::span(kCompat)));
  made.instances_ = gpu_objects::create_buffer(context.device, "animation-sdf-instance-buffer", kInstanceUsage,
                                               std::uint64_t{made.capacity_} * sizeof(SdfAnimationInstance));
  return made;
}

// A bind group refers to particular buffers and views, so this must run again whenever the
// composition's resources are replaced. The composition's data_textures flag has to match the
// pipeline's, or its entries will not fit the layout.
void SdfPipeline::bind_composition(const GpuContext& context, SdfCompositionGpu& composition) const {
  WGPUBindGroupEntry entries[5]{};
  entries[0] = buffer_entry(0, composition.uniforms);
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (composition.data_textures) {
      // Only the binding and view are set; the buffer stays null from the zero initialisation, as
      // WebGPU accepts one kind of resource per entry.
      entries[i + 1].binding = i + 1;
      entries[i + 1].textureView = composition.textures[i].view.get();
    } else {
      entries[i + 1] = buffer_entry(i + 1, composition.buffers[i]);
    }
  }
  composition.bind_group =
      gpu_objects::create_bind_group(context.device, "animation-sdf-bind-group", quads_.layout, entries);
}

// Replaces the whole instance list from offset 0 rather than appending. Instances for all draws in
// one submission belong in one call, because a queue write takes effect before commands submitted
// later, and a second write would overwrite the first.
void SdfPipeline::upload_instances(const GpuContext& context, std::span<const SdfAnimationInstance> instances) {
  const auto count = static_cast<std::uint32_t>(instances.size());
  if (count > capacity_) {
    // Doubling leaves room so that slow growth does not reallocate each time: 100 instances that
    // do not fit ask for space for 200, or the initial capacity if that is larger. The old
    // contents are not copied, since the full list is written next.
    capacity_ = std::max(kInitialInstanceCapacity, 2 * count);
    instances_ = gpu_objects::create_buffer(context.device, "animation-sdf-instance-buffer", kInstanceUsage,
                                            std::uint64_t{capacity_} * sizeof(SdfAnimationInstance));
  }
  // An empty list skips the write but still sets uploaded_ to zero.
  if (count > 0) {
    wgpuQueueWriteBuffer(context.queue.get(), instances_.get(), 0, instances.data(), instances.size_bytes());
  }
  uploaded_ = count;
}

void SdfPipeline::draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                       const SdfCompositionGpu& composition, std::uint32_t first, std::uint32_t count) const {
  // The order follows the vertex buffer layouts given in create: per-vertex data in slot 0,
  // instances in slot 1. The instance range spans the full capacity, so first and count must stay
  // within what was last uploaded.
  const instanced_quads::VertexRange vertices[] = {
      {&compat_, 0, sizeof kCompat},
      {&instances_, 0, std::uint64_t{capacity_} * sizeof(SdfAnimationInstance)},
  };
  quads_.draw(pass, camera, composition.bind_group, vertices, count, first);
}

}  // namespace varkel_plugin_animation::renderer_sdf
