/*
 * Builds a uniform grid over a stroke so that a lookup at one place needs to consider just the
 * segments near it. The stroke's box and segment count decide the cell size, each segment is then
 * entered in the cells its widened box touches, and the result is packed into two flat arrays. If
 * the memberships exceed the limit, the layout is repeated with cells twice as large. The capacity
 * helpers give the growth rules for buffers that hold such data.
 */
#include <varkel_plugin_pen_element/sdf_grid.hpp>

#include <bit>
#include <cmath>
#include <limits>

namespace varkel_plugin_pen_element::sdf_grid {
namespace {

// Memberships one grid may hold (16 MB of indices); a stroke that would need more, one whose
// long segments each cross most of a fine grid, gets coarser cells instead.
constexpr std::uint64_t kMaxEntries = std::uint64_t{1} << 22;

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

struct Span {
  std::uint32_t x0, x1, y0, y1;
};

Span cells_of(const BoundingBox& box, const SpatialGrid& grid, float margin) {
  const float c = grid.cell_size;
  const Vec2 o = grid.grid_origin;
  // Ranges are half open and clamped to the grid. A box wholly outside it yields an end at or
  // below the start, which callers must treat as empty.
  return {saturating_u32(std::max(std::floor((box.min.x - margin - o.x) / c), 0.0f)),
          std::min(grid.grid_width, saturating_u32(std::ceil((box.max.x + margin - o.x) / c))),
          saturating_u32(std::max(std::floor((box.min.y - margin - o.y) / c), 0.0f)),
          std::min(grid.grid_height, saturating_u32(std::ceil((box.max.y + margin - o.y) / c)))};
}

SpatialGrid layout(const StrokeInfoUniform& info, float cell_size) {
  const float t = info.thickness;
  // Depends on the cell size, so the origin has to be recomputed whenever the cells are enlarged.
  const float pad = t / 2.0f + 0.1f * cell_size;
  SpatialGrid grid;
  grid.cell_size = cell_size;
  grid.grid_origin = {info.bbox_min.x - pad, info.bbox_min.y - pad};
  grid.grid_width = std::max(1u, saturating_u32(std::ceil((info.bbox_max.x + pad - grid.grid_origin.x) / cell_size)));
  grid.grid_height = std::max(1u, saturating_u32(std::ceil((info.bbox_max.y + pad - grid.grid_origin.y) / cell_size)));
  return grid;
}

}  // namespace

std::string_view to_string(GridError error) {
  switch (error) {
    case GridError::NotFinite: return "the stroke's box, its size or its thickness is not finite";
  }
  return "unknown grid error";
}

std::uint32_t saturating_u32(float value) {
  // Written as a negated comparison so that NaN gives 0 too, like zero and negative values.
  if (!(value > 0.0f)) return 0;
  // Casting a float outside the target's range is undefined, so large values and infinity stop
  // here. The literal rounds to 2^32 as a float.
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

float cell_size_for(float w, float h, float t, std::size_t n) {
  // Aims at about one cell per ten segments. A 1000 by 500 box with 200 segments gives sqrt(500000
  // / 20), about 158; with thickness 2 the floor is 8, so 158 is used.
  const float even = std::sqrt(w * h / std::max(static_cast<float>(n) / 10.0f, 1.0f));
  float cell = std::max({4.0f * t, std::max(w, h) / 1024.0f, 0.001f});
  if (even > cell) cell = even;  // NaN compares false: the floor stands
  return cell;
}

std::expected<SpatialGrid, GridError> build(std::span<const BoundingBox> segment_boxes, const StrokeInfoUniform& info) {
  if (!finite(info.bbox_min) || !finite(info.bbox_max) || !std::isfinite(info.thickness)) {
    return std::unexpected(GridError::NotFinite);
  }
  const float w = info.bbox_max.x - info.bbox_min.x;
  const float h = info.bbox_max.y - info.bbox_min.y;
  const float t = info.thickness;
  // Finite corners can still be an infinite width apart.
  if (!std::isfinite(w) || !std::isfinite(h)) return std::unexpected(GridError::NotFinite);
  SpatialGrid grid = layout(info, cell_size_for(w, h, t, std::max<std::size_t>(segment_boxes.size(), 1)));
  std::vector<Span> spans(segment_boxes.size());
  for (;;) {
    const float margin = t / 2.0f + grid.cell_size;
    std::uint64_t entries = 0;
    for (std::size_t s = 0; s < segment_boxes.size(); ++s) {
      spans[s] = cells_of(segment_boxes[s], grid, margin);
      const Span& c = spans[s];
      // The differences are unsigned and would wrap on an empty range.
      if (c.x1 > c.x0 && c.y1 > c.y0) entries += std::uint64_t{c.x1 - c.x0} * (c.y1 - c.y0);
    }
    if (entries <= kMaxEntries) break;
    grid = layout(info, grid.cell_size * 2.0f);
  }
  const std::size_t cells = std::size_t{grid.grid_width} * grid.grid_height;
  std::vector<std::uint32_t> count(cells, 0);
  const auto each_cell = [&](const Span& c, auto&& visit) {
    for (std::uint32_t y = c.y0; y < c.y1; ++y) {
      for (std::uint32_t x = c.x0; x < c.x1; ++x) {
        const std::size_t cell = std::size_t{y} * grid.grid_width + x;
        if (cell < cells) visit(cell);
      }
    }
  };
  for (const Span& c : spans) each_cell(c, [&](std::size_t cell) { ++count[cell]; });
  grid.cell_offsets.resize(cells + 1);
  grid.cell_offsets[0] = 0;
  // Running sum: counts 2, 0, 3 become offsets 0, 2, 2, 5, and cell i owns the entries from offset
  // i up to offset i + 1.
  for (std::size_t i = 0; i < cells; ++i) grid.cell_offsets[i + 1] = grid.cell_offsets[i] + count[i];
  // Keeps one entry even when no segment falls in a cell, so the array is not empty.
  grid.cell_segments.assign(std::max<std::uint32_t>(grid.cell_offsets.back(), 1), 0);
  // The counts now serve as each cell's write position. Segments are visited in order, so a cell
  // lists them in ascending order.
  std::ranges::fill(count, 0);
  for (std::size_t s = 0; s < spans.size(); ++s) {
    each_cell(spans[s], [&](std::size_t cell) {
      const std::size_t position = std::size_t{grid.cell_offsets[cell]} + count[cell];
      if (position < grid.cell_segments.size()) grid.cell_segments[position] = static_cast<std::uint32_t>(s);
      ++count[cell];
    });
  }
  return grid;
}

void set_grid_fields(StrokeInfoUniform& info, const SpatialGrid& grid) {
  info.grid_origin = grid.grid_origin;
  info.cell_size = grid.cell_size;
  info.grid_width = grid.grid_width;
  info.grid_height = grid.grid_height;
}

std::size_t pen_capacity(std::size_t capacity, std::size_t needed) {
  // Needing 300 with less room gives 600; needing 100 gives 256.
  return capacity >= needed ? capacity : std::max<std::size_t>(2 * needed, 256);
}

std::size_t highlighter_capacity(std::size_t capacity, std::size_t needed) {
  // Rounds up to a power of two, so 300 gives 512.
  return capacity >= needed ? capacity : std::bit_ceil(std::max<std::size_t>(needed, 1));
}

}  // namespace varkel_plugin_pen_element::sdf_grid
