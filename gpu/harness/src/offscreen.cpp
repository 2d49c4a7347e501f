/*
 * Builds a colour and a depth-stencil texture of one size for a test to draw into, then copies the
 * colour one back as RGBA bytes. Reading goes through read_texture and to_rgba, so a failed
 * readback and an unsuitable format both come back as an ImageError.
 */
#include <varkel_gpu/harness/offscreen.hpp>

namespace varkel_gpu::harness {

Texture make_texture(const Gpu& gpu, std::uint32_t width, std::uint32_t height, WGPUTextureFormat format,
                     WGPUTextureUsage usage, const char* label) {
  return create_texture_2d(gpu.device(), {.label = label, .width = width, .height = height, .format = format, .usage = usage});
}

// Members are initialised in declaration order, so each texture exists before its view is made.
// CopySrc is what lets read copy the colour texture out. Only a pointer to the Gpu is kept, so it
// must outlive the target.
OffscreenTarget::OffscreenTarget(const Gpu& gpu, std::uint32_t width, std::uint32_t height)
    : gpu_(&gpu),
      width_(width),
      height_(height),
      colour_(make_texture(gpu, width, height, kColourFormat,
                           WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc |
                               WGPUTextureUsage_TextureBinding,
                           "test_target")),
      colour_view_(TextureView::adopt(wgpuTextureCreateView(colour_.get(), nullptr))),
      depth_(make_texture(gpu, width, height, kDepthFormat, WGPUTextureUsage_RenderAttachment,
                          "test_depth")),
      depth_view_(TextureView::adopt(wgpuTextureCreateView(depth_.get(), nullptr))) {}

std::expected<RgbaImage, ImageError> OffscreenTarget::read() const {
  auto texels = read_texture(*gpu_, colour_);
  if (!texels) return std::unexpected(ImageError{ImageError::Kind::Readback, {}, to_string(texels.error())});
  return to_rgba(std::move(*texels));
}

}  // namespace varkel_gpu::harness
