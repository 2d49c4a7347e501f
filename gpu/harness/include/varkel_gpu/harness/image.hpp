#pragma once
// Colour images for GPU tests: RGBA bytes in memory and as PNG files.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <varkel_gpu/readback.hpp>

namespace varkel_gpu::harness {

// Four bytes per pixel, red first, rows top to bottom without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// From a readback of an RGBA8 or BGRA8 texture (either encoding; bytes are kept as stored),
// taking over its bytes.
[[nodiscard]] std::expected<RgbaImage, std::string> to_rgba(TexelImage texels);

[[nodiscard]] std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path);
// Creates the folder when missing.
[[nodiscard]] std::expected<void, std::string> write_png(const std::filesystem::path& path,
                                                         const RgbaImage& image);

}  // namespace varkel_gpu::harness
