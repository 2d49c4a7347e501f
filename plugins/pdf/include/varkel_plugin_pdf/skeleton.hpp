#pragma once
// The text skeleton: a page small on screen draws translucent bars along the lines and
// paragraphs of its text instead of its glyphs, and grey boxes instead of its images.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::skeleton {

// x0, y0, x1, y1 in page coordinates.
using Rect = std::array<float, 4>;

// The bars of a page's text: glyph boxes gathered into lines, runs along each line and
// blocks of neighbouring runs, all measured by the median glyph height.
[[nodiscard]] std::vector<Rect> build_text_skeleton_rects(std::span<const document::DocInstance> instances,
                                                          std::span<const document::Affine32> glyph_quads);

// Enters below 42 pixels of page height on screen, leaves above 50 and only while the camera
// rests, so that a zoom does not flicker between the two.
[[nodiscard]] bool next_skeleton_flag(bool skeleton, float screen_height, bool camera_still);

// The bars' and image boxes' colours, straight alpha.
inline constexpr std::array<std::uint8_t, 4> kBarColor{122, 128, 140, 158};
inline constexpr std::array<std::uint8_t, 4> kImageBoxColor{184, 189, 199, 209};

}  // namespace varkel_plugin_pdf::skeleton
