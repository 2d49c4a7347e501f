#pragma once
// A decoded picture in 8-bit RGBA, rows top down, and the resampling its users need.
#include <cstdint>
#include <vector>

namespace varkel_utils::image {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 × width × height bytes
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The image resampled to width × height (each at least 1) with a triangle filter whose reach
// grows with the reduction, so that a shrunk image averages every source pixel it covers.
[[nodiscard]] RgbaImage resize(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// width × height shrunk, aspect kept, until neither side exceeds max_side (each at least 1);
// unchanged when it fits or max_side is 0.
[[nodiscard]] Size fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

// The image shrunk, aspect kept, until neither side exceeds max_side; unchanged when it fits.
[[nodiscard]] RgbaImage fit_within(RgbaImage image, std::uint32_t max_side);

}  // namespace varkel_utils::image
