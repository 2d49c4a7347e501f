/*
 * Builds a pair of glyph pipelines, one ignoring the stencil and one drawing only where it equals
 * the reference value, and binds the one a draw asks for. The two differ only in label and
 * depth-stencil state. bind sets groups 0 and 2, leaving group 1 and the stencil reference to the
 * caller.
 */
#include <varkel_plugin_text_element/glyph_pass.hpp>

#include <string>

namespace varkel_plugin_text_element::glyph_pass {

namespace {

namespace pipeline = varkel_renderer::pipeline;

// The board's shared depth-stencil target: depth always passes and nothing is written.
pipeline::DepthStencil depth_stencil(Stencil stencil) {
  pipeline::DepthStencil state;
  state.stencil.write_mask = 0;
  if (stencil == Stencil::Test) {
    // All eight bits are compared: with a reference of 3, a pixel holding 3 passes and one holding
    // 2 is rejected.
    state.stencil.compare = WGPUCompareFunction_Equal;
    state.stencil.read_mask = 0xFF;
  } else {
    state.stencil.read_mask = 0;
  }
  return state;
}

}  // namespace

std::expected<GlyphPipelines, varkel_gpu::GpuError> GlyphPipelines::create(
    const varkel_renderer::gpu::GpuContext& context, std::string_view label, const varkel_gpu::ShaderModule& shader,
    std::span<const WGPUBindGroupLayout> layouts, std::span<const WGPUVertexBufferLayout> buffers,
    pipeline::Blend blend) {
  GlyphPipelines made;
  // Built outside the loop because the label is passed on as a view, which needs the string alive
  // during creation.
  const std::string stencil_label = std::string(label) + "-stencil-test";
  for (const Stencil stencil : {Stencil::Ignore, Stencil::Test}) {
    auto pipeline = pipeline::create_pipeline(context, {.label = stencil == Stencil::Test ? stencil_label : label,
                                                        .shader = &shader,
                                                        .bind_group_layouts = layouts,
                                                        .vertex_buffers = buffers,
                                                        .blend = blend,
                                                        .depth_stencil = depth_stencil(stencil),
                                                        .sample_count = context.sample_count});
    // Either failure fails the whole pair; a pipeline already made is released with it.
    if (!pipeline) return std::unexpected(pipeline.error());
    (stencil == Stencil::Test ? made.stencil_test : made.plain) = std::move(*pipeline);
  }
  return made;
}

bool GlyphPipelines::bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                          const transform_gpu::TransformTableGpu& transforms, Stencil stencil) const {
  const auto& chosen = stencil == Stencil::Test ? stencil_test : plain;
  // Checked before the pass is touched, so on false its state is unchanged and the caller must
  // skip the draw.
  if (!chosen || !camera || !transforms.bind_group()) return false;
  wgpuRenderPassEncoderSetPipeline(pass, chosen.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 2, transforms.bind_group().get(), 0, nullptr);
  return true;
}

}  // namespace varkel_plugin_text_element::glyph_pass
