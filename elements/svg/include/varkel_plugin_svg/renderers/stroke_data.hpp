#pragma once
// What the analytic icon renderer uploads for one atlas, built on the CPU: curve points,
// fill and stroke records per path, one record per glyph, gradient rows, and the per-glyph
// 64 × 64 grids that tell large icons which paths touch a cell. Pure data, no GPU, so that
// the device limits and the binning can be checked without one.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_plugin_svg/atlas.hpp>

namespace varkel_plugin_svg::renderers::stroke {

// The logger of the renderer's warnings and build lines.
inline constexpr const char* kLogTarget = "varkel_plugin_svg::renderers::stroke";

inline constexpr std::uint32_t kGridSize = 64;
inline constexpr std::uint32_t kGridCells = kGridSize * kGridSize;
inline constexpr std::uint32_t kGridHeader = 2 * kGridCells;  // (start, count) per cell
inline constexpr std::uint32_t kInsideBit = 0x80000000u;      // the cell lies wholly inside a fill
inline constexpr std::uint32_t kGradientStride = 13;
inline constexpr std::uint32_t kInitialInstanceCapacity = 256;
inline constexpr std::uint32_t kDataTexWidth = 2048;
// Icons at least this many screen pixels across read their paths through the grid.
inline constexpr float kSmallIconThreshold = 96.0f;

struct PathGpu {
  std::int32_t curve_start = 0;
  std::int32_t curve_count = 0;
  float stroke_width = 0.0f;  // 0: a fill record
  std::uint32_t line_cap = 0;
  std::uint32_t fill_rule = 0;    // 1 even-odd, else nonzero
  std::uint32_t gradient_id = 0;  // 1-based, 0 none
  std::uint32_t _pad0 = 0;
  std::uint32_t _pad1 = 0;
  std::array<float, 4> color{};  // straight alpha
  friend bool operator==(const PathGpu&, const PathGpu&) = default;
};
static_assert(sizeof(PathGpu) == 48);

struct GlyphGpu {
  std::int32_t path_start = 0;
  std::int32_t path_count = 0;
  std::int32_t grid_offset = 0;
  std::int32_t _pad1 = 0;
  friend bool operator==(const GlyphGpu&, const GlyphGpu&) = default;
};
static_assert(sizeof(GlyphGpu) == 16);

struct StrokeIconInstance {
  std::array<float, 2> offset{};  // the box's minimum corner, world units
  std::array<float, 2> size{};
  std::uint32_t glyph_index = 0;
  float rotation = 0.0f;  // radians about the box centre
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  friend bool operator==(const StrokeIconInstance&, const StrokeIconInstance&) = default;
};
static_assert(sizeof(StrokeIconInstance) == 40);

struct StrokeUniforms {
  float aa_width = 1.0f;
  std::array<float, 3> _pad{};
};
static_assert(sizeof(StrokeUniforms) == 16);

// The two device limits an atlas must fit.
struct StrokeLimits {
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint64_t max_storage_buffer_binding_size = 0;
};

struct StrokeAtlasData {
  std::vector<std::array<float, 2>> points;  // three per curve
  std::vector<PathGpu> paths;
  std::vector<GlyphGpu> glyphs;
  std::vector<std::array<float, 4>> gradients;  // kGradientStride rows per gradient
  std::vector<std::uint32_t> grid;
  std::uint32_t glyph_count = 0;
  std::vector<bool> grid_built;                    // per glyph
  std::vector<std::vector<std::uint32_t>> blocks;  // per glyph; empty until built
};

// The atlas's records, or none when it has nothing to draw or exceeds the device's limits
// (data textures or storage buffers, as `data_textures` says); the reason is logged as a
// warning followed by the skip line naming `url`.
[[nodiscard]] std::optional<StrokeAtlasData> build_atlas_data(const SvgAtlas& atlas, std::string_view url,
                                                              bool data_textures, const StrokeLimits& limits);

// The winding contribution of the segment a → b for a ray from p towards +x.
[[nodiscard]] int segment_winding(std::array<float, 2> p, std::array<float, 2> a, std::array<float, 2> b);

// One glyph's grid block: the 8192-value header, then each cell's local path indices, with
// kInsideBit on fill paths that cover the cell's centre without an edge in it.
[[nodiscard]] std::vector<std::uint32_t> build_glyph_block(const StrokeAtlasData& data, std::uint32_t glyph);

// Bins the listed glyphs that have no block yet. True when the glyph and grid lists were
// replaced and need uploading again; a grid past the limits keeps the old lists (logged), but
// its glyphs count as built.
bool build_glyph_grids(StrokeAtlasData& data, std::span<const std::uint32_t> glyphs, bool data_textures,
                       const StrokeLimits& limits);

// The instance capacity a batch of n at the cursor needs, or none when the buffer suffices.
[[nodiscard]] std::optional<std::uint32_t> grown_capacity(std::uint32_t capacity, std::uint32_t cursor,
                                                          std::uint32_t n);

}  // namespace varkel_plugin_svg::renderers::stroke
