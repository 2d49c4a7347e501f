#pragma once
// The acceleration grid of one glyph outline for the coverage shader: 32 × 32 cells over the
// glyph's box, each listing the curves that pass through or near it and whether its centre
// lies inside the outline.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::renderer::vector_grid {

inline constexpr std::uint32_t kCellsPerSide = 32;
inline constexpr std::uint32_t kCellCount = kCellsPerSide * kCellsPerSide;
inline constexpr std::size_t kMaxCurvesPerCell = 32;
inline constexpr std::uint32_t kMaxBlocks = 8;
// Stored indices are index + 2 in 16 bits: curves past this one saturate.
inline constexpr std::size_t kMaxIndexedCurves = 65533;

using Point = std::array<float, 2>;

// A quadratic curve in the glyph's box mapped onto the unit square, v downwards.
struct NormalizedCurve {
  Point p0{}, p1{}, p2{};
  [[nodiscard]] Point eval(float t) const;
};

struct GridCell {
  std::vector<std::uint32_t> curves;  // indices into the glyph's curve list, at most 32
  bool inside = false;
};

// One texel per cell, four 16-bit channels.
using Texel = std::array<std::uint16_t, 4>;
using Block = std::array<Texel, kCellCount>;

// 1 to 8 blocks; block k holds list entries 4k … 4k + 3 of every cell.
struct PackedGrid {
  std::vector<Block> blocks;
};

struct GlyphGrid {
  std::array<GridCell, kCellCount> cells;

  struct Built;
  // From the outline's curves and bounds (min x, min y, max x, max y).
  [[nodiscard]] static Built build(std::span<const document::Curve> curves, const document::Bounds& bounds);
  [[nodiscard]] PackedGrid pack() const;
};

struct GlyphGrid::Built {
  std::vector<Point> points;  // three per curve, normalised, in curve order
  GlyphGrid grid;
};

// The smallest squared distance from the point to the curve's samples at k/8, k = 0 … 8.
[[nodiscard]] float curve_distance_sq(const NormalizedCurve& curve, Point point);

}  // namespace varkel_plugin_pdf::renderer::vector_grid
