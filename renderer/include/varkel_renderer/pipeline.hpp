#pragma once
// Render pipelines for the board's target: the colour format comes from the context, the
// depth attachment is always Depth24PlusStencil8, and what differs between plugins (blend,
// depth and stencil tests, sample count) is given.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <varkel_renderer/gpu_context.hpp>

namespace varkel_renderer::pipeline {

enum class Blend : std::uint8_t {
  Premultiplied,  // source × 1 + destination × (1 − source alpha), colour and alpha alike
  StraightAlpha,  // colour: source × source alpha + destination × (1 − source alpha)
  None,           // the source replaces the destination
};

struct StencilTest {
  WGPUCompareFunction compare = WGPUCompareFunction_Always;  // reference against stored
  WGPUStencilOperation fail = WGPUStencilOperation_Keep;
  WGPUStencilOperation depth_fail = WGPUStencilOperation_Keep;
  WGPUStencilOperation pass = WGPUStencilOperation_Keep;
  std::uint32_t read_mask = 0xFF;
  std::uint32_t write_mask = 0xFF;
};

// The defaults are the editor chrome's: the depth test always passes and nothing is written.
struct DepthStencil {
  bool depth_write = false;
  WGPUCompareFunction depth_compare = WGPUCompareFunction_Always;
  StencilTest stencil;  // for front faces, and for back faces unless back_stencil is given
  // A winding count adds on front faces and subtracts on back faces.
  std::optional<StencilTest> back_stencil = std::nullopt;
};

struct PipelineDescription {
  std::string_view label;  // the layout is labelled "<label>_layout"
  const varkel_gpu::ShaderModule* shader = nullptr;
  // A fragment stage from a module of its own; none: `shader` holds both stages.
  const varkel_gpu::ShaderModule* fragment_shader = nullptr;
  std::string_view vertex_entry = "vs_main";
  std::string_view fragment_entry = "fs_main";
  std::span<const WGPUBindGroupLayout> bind_group_layouts = {};
  std::span<const WGPUVertexBufferLayout> vertex_buffers = {};
  WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_TriangleList;
  Blend blend = Blend::Premultiplied;
  WGPUColorWriteMask write_mask = WGPUColorWriteMask_All;  // None: a stencil-only draw
  DepthStencil depth_stencil;
  std::uint32_t sample_count = 1;
};

// The blend state of a mode; none for Blend::None.
[[nodiscard]] std::optional<WGPUBlendState> blend_state(Blend blend);

[[nodiscard]] std::expected<varkel_gpu::RenderPipeline, varkel_gpu::GpuError> create_pipeline(
    const gpu::GpuContext& context, const PipelineDescription& description);

// A pipeline over a shader made from the WGSL text and one bind group layout, blended for
// premultiplied alpha, without depth test, at the board's sample count: what screen-space
// overlays draw with. None when the shader or the pipeline fails, logged under log_target
// with the failing object's label.
[[nodiscard]] std::optional<varkel_gpu::RenderPipeline> create_overlay_pipeline(
    const gpu::GpuContext& context, std::string_view label, std::string_view shader_label, const std::string& wgsl,
    WGPUBindGroupLayout layout, std::span<const WGPUVertexBufferLayout> buffers, const char* log_target);

}  // namespace varkel_renderer::pipeline
