#pragma once
// The pipeline of one of a page's passes: its shader after the camera's uniform, the camera's
// bind group then the pass's own, and one vertex buffer.
#include <expected>
#include <string_view>

#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_pdf::renderer::page_pipeline {

// `name` labels the shader "pdf-<name>-shader" and the pipeline "pdf-<name>-pipeline".
[[nodiscard]] std::expected<varkel_gpu::RenderPipeline, varkel_gpu::GpuError> create(
    const varkel_renderer::gpu::GpuContext& context, std::string_view name, std::string_view wgsl,
    const varkel_gpu::BindGroupLayout& camera_layout, const varkel_gpu::BindGroupLayout& own_layout,
    const WGPUVertexBufferLayout& buffer);

}  // namespace varkel_plugin_pdf::renderer::page_pipeline
