/*
 * Checks resize and fit_within on flat or striped pictures whose results can be worked out by
 * hand.
 */
#include <varkel_utils/image/rgba.hpp>

#include <gtest/gtest.h>

namespace varkel_utils::image {
namespace {

// Widening w first makes the whole product std::size_t.
RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  return {w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, v)};
}

TEST(Resize, HalvingAveragesAndKeepsFlatColour) {
  EXPECT_EQ(resize(solid(5, 3, 77), 2, 1), solid(2, 1, 77));
  // Black and white columns halve to grey.
  RgbaImage stripes = solid(4, 1, 0);
  // Columns 1 and 3 turn white, so each output pixel covers one 0 and one 255, about 128.
  for (std::size_t x : {1u, 3u}) std::fill_n(stripes.pixels.begin() + static_cast<std::ptrdiff_t>(x * 4), 4, 255);
  const RgbaImage half = resize(stripes, 2, 1);
  EXPECT_NEAR(half.pixels[0], 128, 20);
  EXPECT_NEAR(half.pixels[4], 128, 20);
  // Sides of 0 are raised to 1.
  EXPECT_EQ(resize(solid(1, 1, 9), 0, 0), solid(1, 1, 9));
}

TEST(Resize, FitWithinKeepsTheAspect) {
  const RgbaImage fitted = fit_within(solid(400, 100, 5), 100);
  EXPECT_EQ(fitted.width, 100u);
  EXPECT_EQ(fitted.height, 25u);
  EXPECT_EQ(fit_within(solid(3, 300, 5), 100).width, 1u);
  // A picture already within the limit is not enlarged.
  EXPECT_EQ(fit_within(solid(50, 60, 5), 100), solid(50, 60, 5));
}

}  // namespace
}  // namespace varkel_utils::image
