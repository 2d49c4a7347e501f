#pragma once
// Copying a texture's contents back into memory.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <varkel_gpu/gpu.hpp>

namespace varkel_gpu {

// Texels row after row, without padding.
struct TexelImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t texel_size = 0;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  std::vector<std::uint8_t> bytes;

  [[nodiscard]] std::span<const std::uint8_t> texel(std::uint32_t x, std::uint32_t y) const {
    return std::span(bytes).subspan((std::size_t{y} * width + x) * texel_size, texel_size);
  }
};

// Reads mip level 0 of a two-dimensional texture made with copy-source usage; waits for
// the GPU. Formats without a fixed texel size give UnsupportedFormat.
[[nodiscard]] std::expected<TexelImage, GpuError> read_texture(Gpu& gpu, const Texture& texture);

}  // namespace varkel_gpu
