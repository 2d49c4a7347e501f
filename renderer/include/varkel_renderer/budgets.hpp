#pragma once
// What one board may hold of decoded and uploaded data, and the work an element may ask for
// before a frame, whatever its elements hold. A board is written by other users and its files
// come from anywhere: each kind of heavy data has its own share, and the shares together stay
// under kBoardBytes, so that a board cannot exhaust the machine of whoever opens it. An element
// that would go past its share is left out or shown in a cheaper form, and says so once.
#include <cstddef>
#include <cstdint>

namespace varkel_renderer::budgets {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// The whole board's decoded and uploaded data, whatever it holds.
inline constexpr std::uint64_t kBoardBytes = std::uint64_t{1} << 30;

// The textures of still pictures (and of animations shown still), every mip level counted.
inline constexpr std::size_t kPictureBytes = 256 * kMiB;
// The frames of animated pictures, every mip level counted.
inline constexpr std::size_t kAnimationFrameBytes = 320 * kMiB;
// Baked vector animations: their shapes, outlines and frame tables as uploaded.
inline constexpr std::size_t kBakedAnimationBytes = 128 * kMiB;

// PDF pages' textures and buffers; past it, the pages drawn longest ago give theirs up, and a
// page that does not fit beside those on screen is left out until it does.
inline constexpr std::uint64_t kPdfPageBytes = std::uint64_t{256} << 20;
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

static_assert(kPdfGlyphGridBytes <= kPdfPageBytes);
static_assert(kPictureBytes + kAnimationFrameBytes + kBakedAnimationBytes + kPdfPageBytes < kBoardBytes);

}  // namespace varkel_renderer::budgets
