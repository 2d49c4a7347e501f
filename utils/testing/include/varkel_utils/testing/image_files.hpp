#pragma once
// Picture files made as a test runs, so that no large file is kept in the repository: the
// small bytes of a large picture are what hostile boards are made of.
#include <array>
#include <cstdint>
#include <vector>

namespace varkel_utils::testing {

// A GIF of the screen size whose frames each paint one pixel at the top left, colour i % 2 of
// a table of two (red, blue).
[[nodiscard]] std::vector<std::uint8_t> gif_of_pixels(std::uint16_t width, std::uint16_t height, int frames,
                                                      std::uint16_t delay_cs);

// An RGBA PNG of width × height of one colour, compressed a row at a time: a picture of
// 11500 × 11500 takes a few hundred kilobytes and never its 529 MB.
[[nodiscard]] std::vector<std::uint8_t> flat_png(std::uint32_t width, std::uint32_t height,
                                                 std::array<std::uint8_t, 4> rgba);

}  // namespace varkel_utils::testing
