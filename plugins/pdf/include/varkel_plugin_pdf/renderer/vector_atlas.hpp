#pragma once
// A page's glyph atlas on the processor: every outline's normalised curves, its record, its
// grid's place in the grid texture and the quad that covers it. Grids are cached per thread,
// so an outline repeated across pages is binned once.
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_plugin_pdf/renderer/vector_grid.hpp>
#include <varkel_renderer/budgets.hpp>

namespace varkel_plugin_pdf::renderer::vector {

inline constexpr std::size_t kGridCacheCapacity = 768;
// One glyph's region in the grid texture: eight blocks side by side.
inline constexpr std::uint32_t kGlyphRegionWidth = vector_grid::kCellsPerSide * vector_grid::kMaxBlocks;
inline constexpr std::uint32_t kGlyphsPerRow = 32;
// What one glyph's region takes in the grid texture: 256 × 32 texels of 8 bytes.
inline constexpr std::uint64_t kGlyphRegionBytes = std::uint64_t{kGlyphRegionWidth} * vector_grid::kCellsPerSide * 8;

struct GlyphRecord {
  std::int32_t start = 0;  // first curve in the curve list
  std::int32_t count = 0;
  std::int32_t line_like = 0;
  std::int32_t padding = 0;
  friend bool operator==(const GlyphRecord&, const GlyphRecord&) = default;
};

struct GridInfo {
  std::uint32_t x = 0, y = 0;  // origin of the glyph's region in the grid texture
  std::uint32_t cells = vector_grid::kCellsPerSide;
  std::uint32_t padding = 0;
  friend bool operator==(const GridInfo&, const GridInfo&) = default;
};

// 1 for a wide, flat glyph (a rule or an underline) that the shader keeps visible.
[[nodiscard]] std::int32_t line_like(float width, float height);

// The 64-bit key of an outline: its curve count and every coordinate's bits.
[[nodiscard]] std::uint64_t outline_key(const std::vector<document::Curve>& curves);

struct CachedGrid {
  std::vector<vector_grid::Point> points;
  vector_grid::PackedGrid grid;
};

// First in, first out: a hit does not renew an entry.
class GlyphGridCache {
 public:
  [[nodiscard]] const CachedGrid* find(std::uint64_t key) const;
  const CachedGrid& insert(std::uint64_t key, CachedGrid entry);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::uint64_t, CachedGrid> entries_;
  std::deque<std::uint64_t> queue_;
};

// The calling thread's cache, created on first use.
[[nodiscard]] GlyphGridCache& glyph_grid_cache();

struct AtlasTables {
  std::vector<GlyphRecord> glyphs;
  std::vector<vector_grid::Point> curves;  // three per curve; three zero points when none
  std::vector<GridInfo> grid_infos;
  std::vector<document::Affine32> quads;  // unit quad onto the glyph's box with a tenth's margin
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::vector<vector_grid::Texel> grid_texels;  // grid_width × grid_height, row by row
  std::size_t left_out = 0;                     // outlines past the limits
};

// The page's glyphs in order; a page without glyphs (or none that fit) gets one empty glyph. Glyphs past what a
// grid texture `max_texture_height` high holds, or past `grid_bytes` of regions, are left
// out; their instances are not drawn.
[[nodiscard]] AtlasTables build_atlas_tables(const document::SvgDocument& document, std::uint32_t max_texture_height,
                                             std::uint64_t grid_bytes = varkel_renderer::budgets::kPdfGlyphGridBytes);

}  // namespace varkel_plugin_pdf::renderer::vector
