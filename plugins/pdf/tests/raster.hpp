#pragma once
// A plain processor rasteriser of page documents for comparisons with a reference renderer:
// 4 × 4 samples per pixel, flat-coloured triangles, nearest-sampled images with their clip,
// then glyph outlines filled by the nonzero rule, all over white.
#include <cstdint>
#include <vector>

#include <varkel_plugin_pdf/document/types.hpp>

namespace pdf_test {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, rows top down
};

// The page at one pixel per page unit, its view box's origin at the top left.
[[nodiscard]] Raster rasterise(const varkel_plugin_pdf::document::SvgDocument& page, int width, int height);

struct Difference {
  double mean = 0;            // of every channel, in 0..255
  double share_over = 0;      // of pixels with a channel off by more than the threshold
};

[[nodiscard]] Difference compare(const Raster& a, const Raster& b, int threshold);

}  // namespace pdf_test
