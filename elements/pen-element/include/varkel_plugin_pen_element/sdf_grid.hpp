#pragma once
// What an ink stroke's signed-distance shader reads: its cubic segments, the 64-byte stroke
// uniform, and a uniform cell grid in compressed-sparse-row form (each cell's segment
// indices, ascending, after a list of offsets) so that a pixel tests only the segments near
// it. One builder serves the pen's 32-byte records and the highlighter's 48-byte ones.
//
// The grid is bounded whatever the stroke: its cells are never narrower than four stroke
// widths, a thousand-and-twenty-fourth of the box's longer side, or 0.001 units; a box or
// thickness that is not finite builds no grid.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_pen_element::sdf_grid {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;

// One cubic segment of a pen stroke in world units: two 16-byte texels.
struct PenSegment {
  Vec2 p0, p1, p2, p3;
  friend bool operator==(const PenSegment&, const PenSegment&) = default;
};
// The same with the highlighter's cap flags (1 on the stroke's first and last segment):
// three texels.
struct HighlighterSegment {
  Vec2 p0, p1, p2, p3;
  float start_cap = 0.0f;
  float end_cap = 0.0f;
  float pad0 = 0.0f;
  float pad1 = 0.0f;
  friend bool operator==(const HighlighterSegment&, const HighlighterSegment&) = default;
};
static_assert(sizeof(PenSegment) == 32 && sizeof(HighlighterSegment) == 48);

// The box of the four points, which holds the curve.
template <class Segment>
[[nodiscard]] BoundingBox control_box(const Segment& s) {
  const auto lo = [](float a, float b, float c, float d) { return std::min(std::min(a, b), std::min(c, d)); };
  const auto hi = [](float a, float b, float c, float d) { return std::max(std::max(a, b), std::max(c, d)); };
  return {{lo(s.p0.x, s.p1.x, s.p2.x, s.p3.x), lo(s.p0.y, s.p1.y, s.p2.y, s.p3.y)},
          {hi(s.p0.x, s.p1.x, s.p2.x, s.p3.x), hi(s.p0.y, s.p1.y, s.p2.y, s.p3.y)}};
}

// Byte for byte the shader's StrokeInfo at group 1, binding 0.
struct StrokeInfoUniform {
  Vec2 bbox_min;
  Vec2 bbox_max;
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness = 2.0f;
  std::uint32_t segment_count = 0;
  Vec2 grid_origin;
  float cell_size = 1.0f;
  std::uint32_t grid_width = 1;
  std::uint32_t grid_height = 1;
  float pad = 0.0f;
  friend bool operator==(const StrokeInfoUniform&, const StrokeInfoUniform&) = default;
};
static_assert(sizeof(StrokeInfoUniform) == 64);
static_assert(offsetof(StrokeInfoUniform, bbox_max) == 8 && offsetof(StrokeInfoUniform, color) == 16 &&
              offsetof(StrokeInfoUniform, thickness) == 32 && offsetof(StrokeInfoUniform, segment_count) == 36 &&
              offsetof(StrokeInfoUniform, grid_origin) == 40 && offsetof(StrokeInfoUniform, cell_size) == 48 &&
              offsetof(StrokeInfoUniform, grid_width) == 52 && offsetof(StrokeInfoUniform, grid_height) == 56 &&
              offsetof(StrokeInfoUniform, pad) == 60);

struct SpatialGrid {
  std::vector<std::uint32_t> cell_offsets;   // cells + 1 running sums
  std::vector<std::uint32_t> cell_segments;  // at least one entry
  Vec2 grid_origin;
  float cell_size = 1.0f;
  std::uint32_t grid_width = 1;
  std::uint32_t grid_height = 1;
};

enum class GridError { NotFinite };
[[nodiscard]] std::string_view to_string(GridError error);

// NaN and negatives give 0, values beyond the range its largest value.
[[nodiscard]] std::uint32_t saturating_u32(float value);

// The side of a cell for a box of w x h, thickness t and n segments: about n / 10 cells
// cover the box, floored as above.
[[nodiscard]] float cell_size_for(float w, float h, float t, std::size_t n);

// The grid of the segments over the uniform's box at its thickness.
[[nodiscard]] std::expected<SpatialGrid, GridError> build(std::span<const BoundingBox> segment_boxes,
                                                          const StrokeInfoUniform& info);
template <class Segment>
[[nodiscard]] std::expected<SpatialGrid, GridError> build(std::span<const Segment> segments,
                                                          const StrokeInfoUniform& info) {
  std::vector<BoundingBox> boxes;
  boxes.reserve(segments.size());
  for (const Segment& s : segments) boxes.push_back(control_box(s));
  return build(std::span<const BoundingBox>(boxes), info);
}

// The uniform with the grid's fields.
void set_grid_fields(StrokeInfoUniform& info, const SpatialGrid& grid);

// Rows of a 2048-texel-wide data texture holding n segments (at least one row).
template <class Segment>
[[nodiscard]] std::size_t texture_rows(std::size_t n) {
  constexpr std::size_t texels = sizeof(Segment) / 16;
  return std::max<std::size_t>(1, (std::max<std::size_t>(n, 1) * texels + 2047) / 2048);
}

// The capacity a storage buffer of `capacity` entries grows to for `needed`: unchanged when
// it fits; else the pen doubles the need (at least 256), the highlighter takes the next
// power of two.
[[nodiscard]] std::size_t pen_capacity(std::size_t capacity, std::size_t needed);
[[nodiscard]] std::size_t highlighter_capacity(std::size_t capacity, std::size_t needed);

}  // namespace varkel_plugin_pen_element::sdf_grid
