#pragma once
// What one board may spend on the files its elements hold: they come from other users and
// from anywhere, so every element's decoded and uploaded bytes and its work before a frame
// are bounded here, and together they keep a board under kBoardBytes.
#include <cstddef>
#include <cstdint>

namespace varkel_renderer::budgets {

// The whole board's decoded and uploaded data, whatever it holds.
inline constexpr std::uint64_t kBoardBytes = std::uint64_t{1} << 30;

// PDF pages' textures and buffers; past it, the pages drawn longest ago give theirs up, and a
// page that does not fit beside those on screen is left out until it does.
inline constexpr std::uint64_t kPdfPageBytes = std::uint64_t{384} << 20;
// Of those, the PDF pages' glyph grid textures (64 KiB an outline, so 3,072 outlines); outlines
// past it are not drawn.
inline constexpr std::uint64_t kPdfGlyphGridBytes = std::uint64_t{192} << 20;
// Images placed on one PDF page, each a quad with buffers of its own; later ones are not drawn.
inline constexpr std::size_t kPdfPageImages = 4'096;
// Edges of one page path's flattened outline given to the fill tessellator.
inline constexpr std::size_t kPathFillEdges = 65'536;
// Crossings of a page path's own edges, counted before its fill is tessellated.
inline constexpr std::size_t kPathFillCrossings = 4'096;
// Edge pairs whose spans across x overlap that counting one path's crossings may test.
inline constexpr std::size_t kPathCrossingTests = 16'000'000;

static_assert(kPdfGlyphGridBytes <= kPdfPageBytes && kPdfPageBytes < kBoardBytes);

}  // namespace varkel_renderer::budgets
