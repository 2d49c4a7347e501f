/*
 * Resamples 8-bit RGBA images with a triangle filter and works out the size that fits a side
 * limit. fit_within asks fitted_size for the target and calls resize when that differs from the
 * current size. resize builds one weight table for columns and one for rows, then blends source
 * rows into a float row and blends that row across for each output pixel. Since both tables are
 * built before the pixel loops, no weight is computed per pixel.
 */
#include <varkel_utils/image/rgba.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_utils::image {
namespace {

// The source samples one output sample takes, with their normalised weights.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

// Needs `in` of at least 1, because `in - 1` is unsigned and would wrap. For 4 samples shrunk to
// 2, scale and reach are 2 and output 0 has its centre at 1.0. Its taps weigh 0.75, 0.75, 0.25 and
// 0, which divided by 1.75 gives about 0.43, 0.43, 0.14 and 0.
std::vector<Taps> taps_for(std::uint32_t in, std::uint32_t out) {
  const double scale = static_cast<double>(in) / out;
  // When enlarging, scale falls below 1; the floor of 1.0 keeps neighbouring samples in reach, so
  // the result is interpolated.
  const double reach = std::max(scale, 1.0);
  std::vector<Taps> all(out);
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    const auto first = static_cast<std::int64_t>(std::floor(centre - reach));
    const auto last = static_cast<std::int64_t>(std::ceil(centre + reach));
    Taps& taps = all[i];
    taps.first = static_cast<std::size_t>(std::clamp<std::int64_t>(first, 0, in - 1));
    double total = 0.0;
    for (std::int64_t j = static_cast<std::int64_t>(taps.first); j <= std::min<std::int64_t>(last, in - 1); ++j) {
      const double weight = std::max(0.0, 1.0 - std::abs(j + 0.5 - centre) / reach);
      taps.weights.push_back(static_cast<float>(weight));
      total += weight;
    }
    // With no weight at all there is nothing to divide by, so the sample under the centre is taken
    // whole.
    if (total <= 0.0) {
      taps.weights.assign(1, 1.0f);
      taps.first = std::min<std::size_t>(static_cast<std::size_t>(std::max(centre, 0.0)), in - 1);
      continue;
    }
    // Taps cut off at the image's edge leave a smaller total; dividing by it keeps the borders as
    // bright as the rest.
    for (float& w : taps.weights) w = static_cast<float>(w / total);
  }
  return all;
}

}  // namespace

RgbaImage resize(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // An empty source yields zeroed pixels of the requested size, and taps_for is never asked for
  // zero input samples.
  if (image.width == 0 || image.height == 0) return out;
  const auto columns = taps_for(image.width, width);
  const auto rows = taps_for(image.height, height);
  const std::size_t in_row = std::size_t{image.width} * 4;
  // One source-width row at a time: a shrunk giant never holds more than a row of floats.
  std::vector<float> row(in_row);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::ranges::fill(row, 0.0f);
    const Taps& vertical = rows[y];
    for (std::size_t k = 0; k < vertical.weights.size(); ++k) {
      const std::uint8_t* source = image.pixels.data() + (vertical.first + k) * in_row;
      const float weight = vertical.weights[k];
      for (std::size_t i = 0; i < in_row; ++i) row[i] += weight * source[i];
    }
    std::uint8_t* target = out.pixels.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& horizontal = columns[x];
      for (std::size_t c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < horizontal.weights.size(); ++k) {
          sum += horizontal.weights[k] * row[(horizontal.first + k) * 4 + c];
        }
        // Rounded weights can add up to slightly more than 1, so the sum is clamped before it is
        // narrowed to a byte.
        target[std::size_t{x} * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

Size fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  if (max_side == 0 || (width <= max_side && height <= max_side)) return {width, height};
  const double scale = static_cast<double>(max_side) / std::max(width, height);
  // The lower bound keeps a thin picture visible: 5000x2 with a limit of 100 has scale 0.02, and
  // its height of 0.04 rounds to 0 and becomes 1.
  return {static_cast<std::uint32_t>(std::clamp(std::lround(width * scale), 1L, long{max_side})),
          static_cast<std::uint32_t>(std::clamp(std::lround(height * scale), 1L, long{max_side}))};
}

RgbaImage fit_within(RgbaImage image, std::uint32_t max_side) {
  const Size size = fitted_size(image.width, image.height, max_side);
  if (size == Size{image.width, image.height}) return image;
  return resize(image, size.width, size.height);
}

}  // namespace varkel_utils::image
