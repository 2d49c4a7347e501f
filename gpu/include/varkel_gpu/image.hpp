#pragma once
// Colour images as the GPU takes them: RGBA with 8 bits per channel, decoded from PNG and
// uploaded into textures.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_gpu/gpu.hpp>

namespace varkel_gpu {

// Four bytes per pixel, red first, straight alpha, rows top to bottom without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Decodes a PNG file's bytes, whatever its colour type and depth, to 8-bit RGBA. Bytes that
// are not a PNG image, or a damaged one, give ImageDecode; an image with a side of 0 or
// above `max_side` gives TooLarge before any pixel memory is taken.
[[nodiscard]] std::expected<RgbaImage, GpuError> decode_png(std::span<const std::uint8_t> bytes,
                                                           std::uint32_t max_side);

// The image as PNG file bytes (8-bit RGBA). An image whose pixel bytes do not match its size
// gives Internal.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, GpuError> encode_png(const RgbaImage& image);

// RGBA bytes read from an sRGB target, decoded in place into the plain 8-bit values a
// window shows (a record's #808080 comes back as #808080); alpha is kept as it stands.
void decode_srgb(std::span<std::uint8_t> rgba);

// One colour byte of an sRGB target decoded as `decode_srgb` does it.
[[nodiscard]] std::uint8_t decoded_srgb(std::uint8_t encoded);

// A texture of the image's size holding its pixels: one mip level, texture-binding and
// copy-destination usage, `format` RGBA8Unorm or RGBA8UnormSrgb (which decodes the bytes
// as sRGB when sampled). An empty image or one larger than the device allows gives TooLarge.
[[nodiscard]] std::expected<Texture, GpuError> upload_rgba(const Gpu& gpu, std::string_view label,
                                                          const RgbaImage& image,
                                                          WGPUTextureFormat format);

}  // namespace varkel_gpu
