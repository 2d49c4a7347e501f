/*
 * Assembles render pipelines from a PipelineDescription. create_pipeline gathers layout, blend,
 * stencil and vertex state into one descriptor and returns errors to its caller, while
 * create_overlay_pipeline compiles a single shader first, goes through create_pipeline and logs
 * failures instead of returning them. The WebGPU descriptors hold plain pointers to locals, so
 * those locals must stay alive until the creating call returns.
 */
#include <varkel_renderer/pipeline.hpp>

#include <string>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>

namespace varkel_renderer::pipeline {

std::optional<WGPUBlendState> blend_state(Blend blend) {
  constexpr WGPUBlendComponent premultiplied{WGPUBlendOperation_Add, WGPUBlendFactor_One,
                                             WGPUBlendFactor_OneMinusSrcAlpha};
  switch (blend) {
    case Blend::Premultiplied: return WGPUBlendState{premultiplied, premultiplied};
    case Blend::StraightAlpha:
      // Colour is weighted by source alpha but alpha is not. Source alpha 0.5 over an opaque
      // target gives 0.5 + 1 * 0.5 = 1; weighting alpha as well would give 0.75 and make the
      // target translucent.
      return WGPUBlendState{
          {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha},
          premultiplied};
    // No blend state at all makes the fragment output replace the target, still subject to the
    // write mask.
    case Blend::None: return std::nullopt;
  }
  return std::nullopt;
}

std::expected<varkel_gpu::RenderPipeline, varkel_gpu::GpuError> create_pipeline(
    const gpu::GpuContext& context, const PipelineDescription& description) {
  VARKEL_CHECK(context.gpu != nullptr, "a context made on a GPU");
  VARKEL_CHECK(description.shader != nullptr && *description.shader, "a pipeline needs its shader");
  const varkel_gpu::Gpu& gpu = *context.gpu;
  using varkel_gpu::string_view;

  // A named string, because the descriptor only views its characters; a temporary would be gone
  // before the call.
  const std::string layout_label = std::string(description.label) + "_layout";
  const WGPUPipelineLayoutDescriptor layout_descriptor{
      nullptr, string_view(layout_label), description.bind_group_layouts.size(), description.bind_group_layouts.data(), 0};
  const auto layout = varkel_gpu::PipelineLayout::adopt(
      wgpuDeviceCreatePipelineLayout(context.device.get(), &layout_descriptor));

  const std::optional<WGPUBlendState> blend = blend_state(description.blend);
  // The target points into the optional above, so that optional must not be a temporary. The
  // format is the context's, which ties the pipeline to passes that render in that format.
  const WGPUColorTargetState target{nullptr, context.config.format, blend ? &*blend : nullptr,
                                    description.write_mask};
  // Without a separate fragment module, the main shader must contain both entry points.
  const varkel_gpu::ShaderModule& fragment_shader =
      description.fragment_shader != nullptr ? *description.fragment_shader : *description.shader;
  const WGPUFragmentState fragment{nullptr, fragment_shader.get(), string_view(description.fragment_entry), 0, nullptr,
                                   1, &target};
  const StencilTest& stencil = description.depth_stencil.stencil;
  const WGPUStencilFaceState face{stencil.compare, stencil.fail, stencil.depth_fail, stencil.pass};
  // Back faces repeat the front test unless they have their own. Only the compare function and
  // operations are taken from it: WebGPU has one read mask and one write mask for both faces, and
  // those come from the front test.
  const StencilTest& back_stencil = description.depth_stencil.back_stencil.value_or(stencil);
  const WGPUStencilFaceState back{back_stencil.compare, back_stencil.fail, back_stencil.depth_fail, back_stencil.pass};
  // Set even when depth and stencil go unused, because WebGPU requires the pipeline to match the
  // pass. Such a pipeline therefore needs a pass with a Depth24PlusStencil8 attachment.
  const WGPUDepthStencilState depth_stencil{
      .nextInChain = nullptr,
      .format = WGPUTextureFormat_Depth24PlusStencil8,
      .depthWriteEnabled = description.depth_stencil.depth_write ? 1u : 0u,
      .depthCompare = description.depth_stencil.depth_compare,
      .stencilFront = face,
      .stencilBack = back,
      .stencilReadMask = stencil.read_mask,
      .stencilWriteMask = stencil.write_mask,
      .depthBias = 0,
      .depthBiasSlopeScale = 0.0f,
      .depthBiasClamp = 0.0f,
  };
  const WGPURenderPipelineDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view(description.label),
      .layout = layout.get(),
      .vertex = {nullptr, description.shader->get(), string_view(description.vertex_entry), 0, nullptr,
                 description.vertex_buffers.size(), description.vertex_buffers.data()},
      .primitive = {nullptr, description.topology, WGPUIndexFormat_Undefined, WGPUFrontFace_CCW, WGPUCullMode_None, 0},
      .depthStencil = &depth_stencil,
      .multisample = {nullptr, description.sample_count, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  return varkel_gpu::create_render_pipeline(gpu, descriptor);
}

// The context must hold a GPU, as it is dereferenced here before create_pipeline makes its check.
// The caller gets nullopt for either failure, and only the log tells a shader error from a
// pipeline error.
std::optional<varkel_gpu::RenderPipeline> create_overlay_pipeline(const gpu::GpuContext& context, std::string_view label,
                                                                 std::string_view shader_label, const std::string& wgsl,
                                                                 WGPUBindGroupLayout layout,
                                                                 std::span<const WGPUVertexBufferLayout> buffers,
                                                                 const char* log_target) {
  auto shader = varkel_gpu::create_shader_module(*context.gpu, shader_label, wgsl);
  if (!shader) {
    varkel_base::log::logger(log_target)->error("{}: {}", shader_label, varkel_gpu::to_string(shader.error()));
    return std::nullopt;
  }
  const WGPUBindGroupLayout layouts[] = {layout};
  // With no fragment shader named, the module serves both stages. Colours it outputs must already
  // be multiplied by alpha, since the blend adds them unweighted.
  auto pipeline = create_pipeline(context, {.label = label,
                                            .shader = &*shader,
                                            .bind_group_layouts = layouts,
                                            .vertex_buffers = buffers,
                                            .blend = Blend::Premultiplied,
                                            .depth_stencil = {},
                                            .sample_count = context.sample_count});
  if (!pipeline) {
    varkel_base::log::logger(log_target)->error("{}: {}", label, varkel_gpu::to_string(pipeline.error()));
    return std::nullopt;
  }
  return std::move(*pipeline);
}

}  // namespace varkel_renderer::pipeline
