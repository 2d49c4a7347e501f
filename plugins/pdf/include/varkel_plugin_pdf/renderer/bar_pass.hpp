#pragma once
// The skeleton bars of a page in one instanced draw: every bar is an instance of one quad,
// all under one bind group, so that a page of many words costs one buffer of rectangles and
// not a buffer and a bind group a bar.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_plugin_pdf/skeleton.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_pdf::renderer::bar_pass {

struct BarUniform {
  std::array<float, 2> affine_ab{};
  std::array<float, 2> affine_cd{};
  std::array<float, 2> affine_t{};
  std::array<float, 2> padding{};
  std::array<float, 4> color{};  // premultiplied
};
static_assert(sizeof(BarUniform) == 48);

// A page's bars: min x, min y, max x, max y in page coordinates, one instance each.
struct PageBars {
  varkel_gpu::Buffer uniform;
  varkel_gpu::Buffer instances;
  varkel_gpu::BindGroup bind_group;
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;
};

// The bar colour as the shader blends it: each colour channel × alpha / 255, rounded down.
[[nodiscard]] std::array<float, 4> premultiplied(const std::array<std::uint8_t, 4>& rgba);

class PdfBarRenderer {
 public:
  [[nodiscard]] static std::expected<PdfBarRenderer, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  // Nothing is made for a page without bars.
  [[nodiscard]] PageBars make_bars(const varkel_renderer::gpu::GpuContext& context,
                                   std::span<const skeleton::Rect> rects) const;
  static void set_world(const varkel_renderer::gpu::GpuContext& context, const PageBars& bars,
                        const document::Affine32& page_to_world);
  // One draw of every bar; false when the page has none.
  bool render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const PageBars& bars) const;

 private:
  PdfBarRenderer() = default;

  varkel_gpu::BindGroupLayout layout_;
  varkel_gpu::RenderPipeline pipeline_;
};

}  // namespace varkel_plugin_pdf::renderer::bar_pass
