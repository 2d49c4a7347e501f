#pragma once
// The render target of GPU tests: an RGBA8 sRGB colour texture with a Depth24PlusStencil8
// attachment of the same size, read back as RGBA bytes.
#include <cstdint>
#include <expected>

#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/harness/image.hpp>

namespace varkel_gpu::harness {

// A 2D texture of one mip level and one sample, in the positional form the tests use.
[[nodiscard]] Texture make_texture(const Gpu& gpu, std::uint32_t width, std::uint32_t height, WGPUTextureFormat format,
                                   WGPUTextureUsage usage, const char* label);

class OffscreenTarget {
 public:
  static constexpr WGPUTextureFormat kColourFormat = WGPUTextureFormat_RGBA8UnormSrgb;
  static constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth24PlusStencil8;

  OffscreenTarget(const Gpu& gpu, std::uint32_t width, std::uint32_t height);

  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] const Texture& colour() const { return colour_; }
  [[nodiscard]] const TextureView& colour_view() const { return colour_view_; }
  [[nodiscard]] const Texture& depth() const { return depth_; }
  [[nodiscard]] const TextureView& depth_view() const { return depth_view_; }

  // Waits for the GPU and reads the colour texture.
  [[nodiscard]] std::expected<RgbaImage, ImageError> read() const;

 private:
  const Gpu* gpu_;
  std::uint32_t width_;
  std::uint32_t height_;
  Texture colour_;
  TextureView colour_view_;
  Texture depth_;
  TextureView depth_view_;
};

}  // namespace varkel_gpu::harness
