/*
 * Turns a parsed atlas into flat arrays for the GPU and builds, for each glyph, a grid that lists
 * the paths relevant to each cell. build_atlas_data comes first and fills the points, path
 * records, glyph records and gradients, with only an empty grid header. build_glyph_grids then
 * bins glyphs on demand through build_glyph_block and keeps the finished blocks in
 * StrokeAtlasData, so later calls only bin new glyphs. Both check the device limits and log a
 * warning when the data does not fit. In glyph coordinates, 0 to 1 spans the whole grid.
 */
#include <varkel_plugin_svg/renderers/stroke_data.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

#include <varkel_base/log.hpp>

namespace varkel_plugin_svg::renderers::stroke {
namespace {

using Point = std::array<float, 2>;

// Segments per curve. More of them follow the curve more closely, but the winding test walks them
// all for each unmarked cell of a fill.
constexpr std::uint32_t kFlattenSteps = 8;
// Margin in glyph units added around each segment when cells are marked.
constexpr float kCellPad = 1.0f / 96.0f;

// Rounds up, so one texel beyond a full row takes a second row.
std::uint64_t rows_for(std::uint64_t texels) { return (texels + kDataTexWidth - 1) / kDataTexWidth; }

std::array<float, 4> white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

// Quadratic curve with p1 as the control point; at t = 0.5 the weights are 0.25, 0.5 and 0.25.
Point bezier(const Point& p0, const Point& p1, const Point& p2, float t) {
  const float u = 1.0f - t;
  return {u * u * p0[0] + 2.0f * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2.0f * u * t * p1[1] + t * t * p2[1]};
}

// The curve's flattened segments, handed one by one to `visit`.
template <class Visit>
void flatten(const Point& p0, const Point& p1, const Point& p2, Visit&& visit) {
  Point previous = p0;
  for (std::uint32_t i = 1; i <= kFlattenSteps; ++i) {
    // At the last step t is exactly 1, which yields p2 itself, so curves that share an end point
    // join without a gap that could upset the winding count.
    const Point next = bezier(p0, p1, p2, static_cast<float>(i) / static_cast<float>(kFlattenSteps));
    visit(previous, next);
    previous = next;
  }
}

std::uint32_t cell_of(float v) {
  // Clamped before the cast, because converting a negative float to an unsigned integer is
  // undefined. A coordinate of 1.0 would land one past the end and is moved to the last cell.
  return static_cast<std::uint32_t>(std::clamp(std::floor(v * static_cast<float>(kGridSize)), 0.0f,
                                               static_cast<float>(kGridSize - 1)));
}

void skip_line(std::string_view url) {
  varkel_base::log::logger(kLogTarget)->warn("[SVG Stroke] stroke GPU build skipped for atlas {}", url);
}

void append_gradient(std::vector<std::array<float, 4>>& rows, const SvgAtlasGradient& g) {
  const auto& m = g.transform;  // a, b, c, d, e, f
  // The two integers are stored as raw bits in float slots, so a reader has to reinterpret the
  // bits, not convert the number.
  rows.push_back({std::bit_cast<float>(g.kind), std::bit_cast<float>(g.second_word), 0.0f, 0.0f});
  // The matrix is stored by rows: x' = a*x + c*y + e here and y' = b*x + d*y + f in the next row.
  rows.push_back({m[0], m[2], m[4], 0.0f});
  rows.push_back({m[1], m[3], m[5], 0.0f});
  rows.push_back({g.stop_offsets[0], g.stop_offsets[1], g.stop_offsets[2], g.stop_offsets[3]});
  rows.push_back({g.stop_offsets[4], g.stop_offsets[5], g.stop_offsets[6], g.stop_offsets[7]});
  for (const std::uint32_t colour : g.stop_colors) rows.push_back(unpack_color_f32(colour));
}

}  // namespace

// Counts how the segment crosses a ray from p towards +x: 1 for rising y, -1 for falling, 0 for
// none. For p (0.5, 0.5), a (1, 0) and b (1, 1), det is 0.5 and the result is 1; swapping a and b
// gives -1. An end point level with p counts as below it, so a vertex shared by two segments is
// not counted twice.
int segment_winding(Point p, Point a, Point b) {
  const Point q{a[0] - p[0], a[1] - p[1]};
  const Point r{b[0] - p[0], b[1] - p[1]};
  const float det = q[0] * r[1] - q[1] * r[0];
  if (q[1] <= 0.0f) return r[1] > 0.0f && det > 0.0f ? 1 : 0;
  return r[1] <= 0.0f && det < 0.0f ? -1 : 0;
}

std::optional<StrokeAtlasData> build_atlas_data(const SvgAtlas& atlas, std::string_view url, bool data_textures,
                                                const StrokeLimits& limits) {
  const auto log = varkel_base::log::logger(kLogTarget);
  if (atlas.curves.size() < 6 || atlas.glyph_names.empty()) {
    skip_line(url);
    return std::nullopt;
  }
  StrokeAtlasData data;
  // Six floats make one curve of three points; leftover floats at the end are dropped.
  const std::size_t curve_count = atlas.curves.size() / 6;
  data.points.reserve(curve_count * 3);
  for (std::size_t i = 0; i < curve_count * 3; ++i) data.points.push_back({atlas.curves[2 * i], atlas.curves[2 * i + 1]});

  data.glyph_count = static_cast<std::uint32_t>(atlas.glyph_names.size());
  for (std::uint32_t g = 0; g < data.glyph_count; ++g) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    // A glyph without a range entry keeps a count of 0 and ends up with no paths.
    if (std::size_t{2} * g + 1 < atlas.glyph_path_ranges.size()) {
      first = atlas.glyph_path_ranges[2 * g];
      count = atlas.glyph_path_ranges[2 * g + 1];
    }
    const auto start = static_cast<std::int32_t>(data.paths.size());
    // A range that runs past the path list is cut short here.
    const std::uint64_t end = std::min<std::uint64_t>(first + count, atlas.paths.size());
    for (std::uint64_t j = first; j < end; ++j) {
      const SvgAtlasPath& path = atlas.paths[j];
      PathGpu record;
      record.curve_start = static_cast<std::int32_t>(path.curve_start);
      record.curve_count = static_cast<std::int32_t>(path.curve_count);
      record.fill_rule = path.fill_rule;
      // One source path can give two records over the same curves, first its fill and then its
      // stroke. A fill whose colour has a zero top byte and no gradient is left out, and a
      // gradient sets the colour to white.
      if ((path.fill_color >> 24) > 0 || path.fill_gradient != 0) {
        record.gradient_id = path.fill_gradient;
        record.color = path.fill_gradient != 0 ? white() : unpack_color_f32(path.fill_color);
        data.paths.push_back(record);
      }
      if (path.stroke_width > 0.0f && ((path.stroke_color >> 24) > 0 || path.stroke_gradient != 0)) {
        // Set only after the fill record has been pushed, because build_glyph_block takes a
        // positive stroke_width to mean a stroke.
        record.stroke_width = path.stroke_width;
        record.gradient_id = path.stroke_gradient;
        record.color = path.stroke_gradient != 0 ? white() : unpack_color_f32(path.stroke_color);
        data.paths.push_back(record);
      }
    }
    // Pushed even when the glyph has no visible path, which keeps glyph indices aligned with
    // glyph_names.
    data.glyphs.push_back({start, static_cast<std::int32_t>(data.paths.size()) - start, 0, 0});
  }
  if (data.paths.empty()) {
    skip_line(url);
    return std::nullopt;
  }
  data.grid.assign(kGridHeader, 0);
  for (const SvgAtlasGradient& gradient : atlas.gradients) append_gradient(data.gradients, gradient);
  // One zero row keeps the array from being empty, as WebGPU does not accept a binding of size
  // zero.
  if (data.gradients.empty()) data.gradients.push_back({});

  const std::uint64_t points = data.points.size();
  const std::uint64_t paths = data.paths.size();
  const std::uint64_t glyphs = data.glyphs.size();
  const std::uint64_t grid = data.grid.size();
  const std::uint64_t gradients = data.gradients.size();
  if (data_textures) {
    const std::uint64_t d = limits.max_texture_dimension_2d;
    // A path takes three texels here and 48 bytes in the buffer check below: 1000 paths need 3000
    // texels or 48000 bytes. The grid is only its header at this point, so build_glyph_grids
    // checks it again as it grows.
    const std::uint64_t rows = std::max({rows_for(points), rows_for(paths * 3), rows_for(glyphs), rows_for(grid),
                                         rows_for(gradients)});
    if (d < kDataTexWidth || rows > d) {
      log->warn(
          "[SVG Stroke] atlas geometry exceeds the WebGL2 max texture dimension ({}); skipping (its icons/emoji will "
          "not render in compatibility mode). {} glyphs.",
          d, data.glyph_count);
      skip_line(url);
      return std::nullopt;
    }
  } else {
    // The limit applies to each binding separately, so the largest array decides, not the sum.
    const std::uint64_t largest = std::max({grid * 4, points * 8, paths * 48, glyphs * 16, gradients * 16});
    if (largest > limits.max_storage_buffer_binding_size) {
      log->warn(
          "[SVG Stroke] atlas needs a {}-byte storage binding exceeding device limit {}; skipping (its icons/emoji "
          "will not render). {} glyphs, byte sizes: grid={}, curves={}, paths={}, glyphs={}, gradients={}",
          largest, limits.max_storage_buffer_binding_size, data.glyph_count, grid * 4, points * 8, paths * 48,
          glyphs * 16, gradients * 16);
      skip_line(url);
      return std::nullopt;
    }
  }
  log->info("[SVG Stroke] Atlas built: {} glyphs, {} paths, {} curves, {} gradients, grid {}x{}, grid_data={} u32s",
            data.glyph_count, paths, points, atlas.gradients.size(), kGridSize, kGridSize, grid);
  data.grid_built.assign(data.glyph_count, false);
  data.blocks.resize(data.glyph_count);
  return data;
}

// Lists, for each cell, the paths of one glyph that touch it or fill it completely. Entries are
// indices relative to the glyph's path_start, in path order. The result is a header of start and
// count pairs followed by the entries.
std::vector<std::uint32_t> build_glyph_block(const StrokeAtlasData& data, std::uint32_t glyph) {
  std::vector<std::vector<std::uint32_t>> cells(kGridCells);
  const GlyphGpu& g = data.glyphs.at(glyph);
  std::vector<bool> marked(kGridCells);
  for (std::int32_t k = 0; k < g.path_count; ++k) {
    const auto index = static_cast<std::size_t>(g.path_start) + static_cast<std::size_t>(k);
    if (index >= data.paths.size()) break;
    const PathGpu& record = data.paths[index];
    if (record.curve_count <= 0) continue;
    const bool stroke = record.stroke_width > 0.0f;
    // A stroke reaches half its width to either side of the curve, so its margin grows by that
    // much.
    const float pad = stroke ? record.stroke_width / 2.0f + kCellPad : kCellPad;
    marked.assign(kGridCells, false);
    // Going through uint32_t turns a negative start into a very large index, which the bound in
    // each_curve then rejects.
    const auto first = static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.curve_start));
    const auto last = first + static_cast<std::uint32_t>(record.curve_count);
    const auto each_curve = [&](auto&& visit) {
      for (std::uint64_t c = first; c < last && 3 * c + 2 < data.points.size(); ++c) {
        flatten(data.points[3 * c], data.points[3 * c + 1], data.points[3 * c + 2], visit);
      }
    };
    // Marks every cell under the segment's padded bounding box. A diagonal segment marks more
    // cells than it crosses, which costs extra entries but misses none.
    each_curve([&](const Point& a, const Point& b) {
      const std::uint32_t x0 = cell_of(std::min(a[0], b[0]) - pad);
      const std::uint32_t x1 = cell_of(std::max(a[0], b[0]) + pad);
      const std::uint32_t y0 = cell_of(std::min(a[1], b[1]) - pad);
      const std::uint32_t y1 = cell_of(std::max(a[1], b[1]) + pad);
      for (std::uint32_t row = y0; row <= y1; ++row) {
        for (std::uint32_t column = x0; column <= x1; ++column) marked[row * kGridSize + column] = true;
      }
    });
    const auto local = static_cast<std::uint32_t>(k);
    for (std::uint32_t cell = 0; cell < kGridCells; ++cell) {
      if (marked[cell]) {
        cells[cell].push_back(local);
        continue;
      }
      if (stroke) continue;
      // No edge comes near an unmarked cell, so testing its centre answers for the whole cell.
      // Strokes are skipped above because they cover nothing away from their curves.
      const Point centre{(static_cast<float>(cell % kGridSize) + 0.5f) / static_cast<float>(kGridSize),
                         (static_cast<float>(cell / kGridSize) + 0.5f) / static_cast<float>(kGridSize)};
      int winding = 0;
      each_curve([&](const Point& a, const Point& b) { winding += segment_winding(centre, a, b); });
      // Rule 1 is even-odd and the others are non-zero: a winding of 2 is outside under the first
      // and inside under the second. Comparing with 0 matters, as -1 % 2 is -1.
      const bool inside = record.fill_rule == 1 ? (winding % 2) != 0 : winding != 0;
      if (inside) cells[cell].push_back(local | kInsideBit);
    }
  }
  std::vector<std::uint32_t> block(kGridHeader);
  std::uint32_t start = kGridHeader;
  for (std::uint32_t cell = 0; cell < kGridCells; ++cell) {
    // Starts count from the beginning of the block, so the block can be placed anywhere in the
    // grid list. If the first cell has two entries, the second starts at kGridHeader + 2. The
    // header must have room for two values per cell.
    block[2 * cell] = start;
    block[2 * cell + 1] = static_cast<std::uint32_t>(cells[cell].size());
    start += static_cast<std::uint32_t>(cells[cell].size());
  }
  for (const auto& entries : cells) block.insert(block.end(), entries.begin(), entries.end());
  return block;
}

// Returns true only when data.grid and data.glyphs have been replaced. Unknown glyphs and those
// already binned are skipped, so the same glyph may be passed again.
bool build_glyph_grids(StrokeAtlasData& data, std::span<const std::uint32_t> glyphs, bool data_textures,
                       const StrokeLimits& limits) {
  bool built = false;
  for (const std::uint32_t g : glyphs) {
    if (g >= data.glyph_count || data.grid_built[g]) continue;
    data.blocks[g] = build_glyph_block(data, g);
    data.grid_built[g] = true;
    built = true;
  }
  if (!built) return false;
  // The list opens with an empty header, so that a glyph not binned yet (grid offset 0)
  // never reads another glyph's cells.
  std::vector<std::uint32_t> grid(kGridHeader, 0);
  std::vector<GlyphGpu> records = data.glyphs;
  // The list is joined again in glyph order, so earlier offsets can move: if glyph 5 was binned
  // first and glyph 2 follows, glyph 5 shifts by the size of glyph 2's block.
  for (std::uint32_t g = 0; g < data.glyph_count; ++g) {
    if (!data.grid_built[g]) continue;
    records[g].grid_offset = static_cast<std::int32_t>(grid.size());
    grid.insert(grid.end(), data.blocks[g].begin(), data.blocks[g].end());
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  if (data_textures) {
    const std::uint64_t d = limits.max_texture_dimension_2d;
    if (d < kDataTexWidth || rows_for(grid.size()) > d) {
      log->warn("[SVG Stroke] lazy grid exceeds WebGL2 texture dim ({}); skipping update", d);
      return false;
    }
  } else if (std::uint64_t{grid.size()} * 4 > limits.max_storage_buffer_binding_size) {
    log->warn("[SVG Stroke] lazy grid exceeds storage limit ({} > {}); skipping update", std::uint64_t{grid.size()} * 4,
              limits.max_storage_buffer_binding_size);
    return false;
  }
  // Replaced together and only after the limit check, so that the offsets in the records match the
  // list they point into.
  data.glyphs = std::move(records);
  data.grid = std::move(grid);
  return true;
}

// Gives nothing while n more instances fit after the cursor, otherwise twice the needed count but
// at least the initial capacity. With capacity 100, cursor 90 and n 20, 110 are needed and the
// doubled value is 220. The sum is 64-bit so that it cannot wrap and seem to fit.
std::optional<std::uint32_t> grown_capacity(std::uint32_t capacity, std::uint32_t cursor, std::uint32_t n) {
  const std::uint64_t needed = std::uint64_t{cursor} + n;
  if (needed <= capacity) return std::nullopt;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(kInitialInstanceCapacity, 2 * needed));
}

}  // namespace varkel_plugin_svg::renderers::stroke
