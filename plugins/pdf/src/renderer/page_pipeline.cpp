/*
 * Builds a render pipeline for one kind of page content from its WGSL text, its bind group layout
 * and its vertex layout. A shader that fails to compile ends the call with that error before any
 * pipeline is requested.
 */
#include "page_pipeline.hpp"

#include <string>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/pipeline.hpp>

namespace varkel_plugin_pdf::renderer::page_pipeline {

std::expected<varkel_gpu::RenderPipeline, varkel_gpu::GpuError> create(
    const varkel_renderer::gpu::GpuContext& context, std::string_view name, std::string_view wgsl,
    const varkel_gpu::BindGroupLayout& camera_layout, const varkel_gpu::BindGroupLayout& own_layout,
    const WGPUVertexBufferLayout& buffer) {
  const std::string prefix = "pdf-" + std::string(name);
  // The pass's text uses `CameraUniform` without declaring it, so the declaration has to come
  // first in the joined source.
  auto shader = varkel_gpu::create_shader_module(*context.gpu, prefix + "-shader",
                                                 std::string(varkel_renderer::camera::kCameraUniformWgsl) + std::string(wgsl));
  if (!shader) return std::unexpected(shader.error());
  // Array position is the group number: the camera is `@group(0)` and the pass's own data
  // `@group(1)`, as the shaders declare them.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), own_layout.get()};
  const std::string label = prefix + "-pipeline";
  return varkel_renderer::pipeline::create_pipeline(context, {.label = label,
                                                              .shader = &*shader,
                                                              .bind_group_layouts = layouts,
                                                              .vertex_buffers = {&buffer, 1},
                                                              .depth_stencil = {},
                                                              .sample_count = context.sample_count});
}

}  // namespace varkel_plugin_pdf::renderer::page_pipeline
