/*
 * Draws a page's rectangles as instanced quads in one flat, premultiplied colour. The pipeline and
 * bind group layout are built once by create; make_bars then uploads one page's rectangles
 * together with a uniform record and the bind group that exposes it. Later set_world calls
 * overwrite that record with a page transform, and render records the draw. A PageBars with count
 * 0 owns no GPU objects, so set_world and render test the count first.
 */
#include <varkel_plugin_pdf/renderer/bar_pass.hpp>

#include <varkel_renderer/gpu_objects.hpp>

#include "bar_shader.wgsl.hpp"
#include "page_pipeline.hpp"

namespace varkel_plugin_pdf::renderer::bar_pass {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
using varkel_renderer::gpu::GpuContext;

}  // namespace

// Multiplies and truncates in integers before going to float: channel 200 at alpha 128 gives 200 *
// 128 / 255 = 100, then 100 / 255.
std::array<float, 4> premultiplied(const std::array<std::uint8_t, 4>& rgba) {
  const unsigned alpha = rgba[3];
  std::array<float, 4> out{};
  for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<float>(rgba[c] * alpha / 255) / 255.0F;
  out[3] = static_cast<float>(alpha) / 255.0F;
  return out;
}

std::expected<PdfBarRenderer, varkel_gpu::GpuError> PdfBarRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  PdfBarRenderer renderer;
  const WGPUBindGroupLayoutEntry entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  renderer.layout_ = gpu_objects::create_bind_group_layout(context.device, "pdf-bar-bind-group-layout", {&entry, 1});
  const WGPUVertexAttribute attribute{nullptr, WGPUVertexFormat_Float32x4, 0, 0};
  // Stepping per instance lets the six vertices of a quad share one Rect, read as four floats at
  // location 0.
  const WGPUVertexBufferLayout buffer{nullptr, WGPUVertexStepMode_Instance, sizeof(skeleton::Rect), 1, &attribute};
  auto made = page_pipeline::create(context, "bar", wgsl::kShader, camera_layout, renderer.layout_, buffer);
  if (!made) return std::unexpected(made.error());
  renderer.pipeline_ = std::move(*made);
  return renderer;
}

PageBars PdfBarRenderer::make_bars(const GpuContext& context, std::span<const skeleton::Rect> rects) const {
  PageBars bars;
  if (rects.empty()) return bars;
  bars.count = static_cast<std::uint32_t>(rects.size());
  bars.instances = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-bar-instances",
                                                   WGPUBufferUsage_Vertex, std::as_bytes(rects));
  // An identity transform stands in until set_world runs. The empty pair fills bytes 24 to 31,
  // since three vec2 end at 24 and WGSL aligns the vec4 colour to 16.
  const BarUniform uniform{{1, 0}, {0, 1}, {0, 0}, {}, premultiplied(skeleton::kBarColor)};
  bars.uniform = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-bar-uniform",
                                                 WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                 std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry entry{};
  entry.binding = 0;
  entry.buffer = bars.uniform.get();
  entry.size = sizeof(BarUniform);
  bars.bind_group = gpu_objects::create_bind_group(context.device, "pdf-bar-bind-group", layout_, {&entry, 1});
  bars.bytes = rects.size_bytes() + sizeof(BarUniform);
  return bars;
}

void PdfBarRenderer::set_world(const GpuContext& context, const PageBars& bars, const document::Affine32& p) {
  if (bars.count == 0) return;
  const BarUniform uniform{{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {}, premultiplied(skeleton::kBarColor)};
  // Queue writes land before later submits, not between draws of one submit, so the last transform
  // written applies to all of them.
  wgpuQueueWriteBuffer(context.queue.get(), bars.uniform.get(), 0, &uniform, sizeof uniform);
}

bool PdfBarRenderer::render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                            const PageBars& bars) const {
  if (bars.count == 0) return false;
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, bars.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, bars.instances.get(), 0,
                                       std::uint64_t{bars.count} * sizeof(skeleton::Rect));
  wgpuRenderPassEncoderDraw(pass, 6, bars.count, 0, 0);
  return true;
}

}  // namespace varkel_plugin_pdf::renderer::bar_pass
