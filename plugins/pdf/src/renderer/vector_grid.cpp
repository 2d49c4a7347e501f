#include <varkel_plugin_pdf/renderer/vector_grid.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace varkel_plugin_pdf::renderer::vector_grid {
namespace {

constexpr float kCells = static_cast<float>(kCellsPerSide);
constexpr float kEpsilon = 1e-7F;

float length(Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Orders floats as their total order does, so that a NaN distance sorts last, not anywhere.
std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

std::uint32_t cell_of(float coordinate) {
  const float clamped = coordinate > 0.0F ? std::min(coordinate, 0.999999F) : 0.0F;
  return static_cast<std::uint32_t>(clamped * kCells);
}

float cell_centre(std::uint32_t index) { return (static_cast<float>(index) + 0.5F) / kCells; }

std::uint32_t sample_count(const NormalizedCurve& curve) {
  const float span = (length(curve.p0, curve.p1) + length(curve.p1, curve.p2)) * 64.0F;
  const float steps = std::ceil(span);
  // Negative or not a number gives 0 before the clamp, as an unsigned conversion would.
  const std::uint32_t n = steps > 0.0F ? static_cast<std::uint32_t>(std::min(steps, 1e9F)) : 0;
  return std::clamp<std::uint32_t>(n, 24, 256);
}

// The curves of one cell while binning. Lists are capped as they grow, keeping the curves a
// stable sort by distance would keep, so that an outline of millions of curves needs no more
// than 32 entries per cell.
struct CellBin {
  struct Entry {
    std::int32_t distance = 0;  // total-order key of the squared distance to the cell centre
    std::uint32_t curve = 0;
    auto operator<=>(const Entry&) const = default;
  };
  std::vector<Entry> kept;
  std::size_t total = 0;
  std::uint32_t last = std::numeric_limits<std::uint32_t>::max();

  void add(std::uint32_t curve, std::int32_t distance) {
    last = curve;
    ++total;
    const Entry entry{distance, curve};
    if (kept.size() < kMaxCurvesPerCell) {
      kept.push_back(entry);
      if (kept.size() == kMaxCurvesPerCell) std::ranges::make_heap(kept);
      return;
    }
    // Later curves lose ties: only a strictly nearer one displaces the farthest kept.
    if (!(entry < kept.front())) return;
    std::ranges::pop_heap(kept);
    kept.back() = entry;
    std::ranges::push_heap(kept);
  }

  [[nodiscard]] std::vector<std::uint32_t> curves() {
    if (total > kMaxCurvesPerCell) std::ranges::sort(kept);
    std::vector<std::uint32_t> out;
    out.reserve(kept.size());
    for (const Entry& entry : kept) out.push_back(entry.curve);
    return out;
  }
};

// The roots of a·t² + b·t + c = 0 for a curve's coordinate: none, one (a straight curve) or
// two. The larger root in magnitude comes from the sum that does not cancel and the other
// from their product, since a straight segment stored with its control point halfway has an
// `a` of rounding noise, over which the textbook quotient loses every digit.
struct Roots {
  int count = 0;
  std::array<double, 2> t{};
};

Roots solve_quadratic(double a, double b, double c) {
  if (std::abs(a) < kEpsilon) {
    if (std::abs(b) < kEpsilon) return {};
    return {1, {-c / b, 0.0}};
  }
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant < -kEpsilon) return {};
  const double q = -0.5 * (b + std::copysign(std::sqrt(std::max(discriminant, 0.0)), b));
  if (q == 0.0) return {2, {0.0, 0.0}};
  return {2, {q / a, c / q}};
}

// Adds, for every row of cell centres, the sign of each crossing of the curve with the row's
// line into the cells whose centre lies left of the crossing (a running sum per row).
//
// The curve is cut where it turns in y, and each piece that rises or falls counts for the
// rows in its half-open span [lower end, upper end): where a row passes through a corner
// shared by two pieces, or through a piece's end at the top of an arch, the count is then
// the same as just above and below the row (a corner the outline turns back at counts
// twice or not at all, one it passes through once).
void add_crossings(const NormalizedCurve& curve, std::array<std::array<std::int32_t, kCellsPerSide + 1>, kCellsPerSide>& rows,
                   const std::array<float, kCellsPerSide>& centres) {
  const double y0 = curve.p0[1], y1 = curve.p1[1], y2 = curve.p2[1];
  const double a = y0 - 2.0 * y1 + y2;
  const double b = 2.0 * (y1 - y0);
  const auto at = [&](double t, std::size_t axis) {
    const double s = 1.0 - t;
    return s * s * curve.p0[axis] + 2.0 * t * s * curve.p1[axis] + t * t * curve.p2[axis];
  };
  std::array<double, 3> cuts{0.0, 1.0, 1.0};
  std::array<double, 3> ys{y0, y2, y2};
  std::size_t pieces = 1;
  if (a != 0.0) {
    if (const double turn = (y0 - y1) / a; turn > 0.0 && turn < 1.0) {
      cuts = {0.0, turn, 1.0};
      ys = {y0, at(turn, 1), y2};
      pieces = 2;
    }
  }
  for (std::size_t p = 0; p < pieces; ++p) {
    const double low = std::min(ys[p], ys[p + 1]);
    const double high = std::max(ys[p], ys[p + 1]);
    if (!(low < high)) continue;
    const std::int32_t sign = ys[p + 1] > ys[p] ? 1 : -1;
    const auto first = static_cast<std::size_t>(std::ranges::lower_bound(centres, low, std::less<double>{}) - centres.begin());
    for (std::size_t r = first; r < kCellsPerSide && centres[r] < high; ++r) {
      // The piece is monotone: its root within its own span, where rounding left it outside.
      double t = cuts[p] + (centres[r] - ys[p]) / (ys[p + 1] - ys[p]) * (cuts[p + 1] - cuts[p]);
      double miss = std::numeric_limits<double>::infinity();
      const Roots roots = solve_quadratic(a, b, y0 - centres[r]);
      for (int k = 0; k < roots.count; ++k) {
        const double root = roots.t[static_cast<std::size_t>(k)];
        const double clamped = std::clamp(root, cuts[p], cuts[p + 1]);
        if (std::abs(root - clamped) < miss) {
          miss = std::abs(root - clamped);
          t = clamped;
        }
      }
      const double x = t == 0.0 ? curve.p0[0] : t == 1.0 ? curve.p2[0] : at(t, 0);
      // Centres strictly left of the crossing: the first columns, up to the first that is not.
      const auto columns = static_cast<std::size_t>(
          std::ranges::lower_bound(centres, x, [](float c, double v) { return c < v; }) - centres.begin());
      rows[r][0] += sign;
      rows[r][columns] -= sign;
    }
  }
}

}  // namespace

Point NormalizedCurve::eval(float t) const {
  const float s = 1.0F - t;
  return {s * s * p0[0] + 2.0F * t * s * p1[0] + t * t * p2[0], s * s * p0[1] + 2.0F * t * s * p1[1] + t * t * p2[1]};
}

float curve_distance_sq(const NormalizedCurve& curve, Point point) {
  float best = std::numeric_limits<float>::max();
  for (int k = 0; k <= 8; ++k) {
    const Point at = curve.eval(static_cast<float>(k) / 8.0F);
    const float dx = at[0] - point[0];
    const float dy = at[1] - point[1];
    best = std::min(best, dx * dx + dy * dy);
  }
  return best;
}

GlyphGrid::Built GlyphGrid::build(std::span<const document::Curve> curves, const document::Bounds& bounds) {
  double orientation = 0.0;
  for (const document::Curve& c : curves) {
    orientation += (static_cast<double>(c[5]) + c[1]) * (static_cast<double>(c[4]) - c[0]);
  }
  const bool reverse = !curves.empty() && orientation > 0.0;
  const float w = bounds[2] - bounds[0];
  const float h = bounds[3] - bounds[1];
  const float sx = w > 0.0F ? 1.0F / w : 0.0F;
  const float sy = h > 0.0F ? 1.0F / h : 0.0F;
  const auto normalise = [&](float x, float y) -> Point { return {(x - bounds[0]) * sx, (bounds[3] - y) * sy}; };

  Built built;
  std::vector<NormalizedCurve> normalised;
  normalised.reserve(curves.size());
  built.points.reserve(curves.size() * 3);
  for (const document::Curve& c : curves) {
    NormalizedCurve curve{normalise(c[0], c[1]), normalise(c[2], c[3]), normalise(c[4], c[5])};
    if (reverse) std::swap(curve.p0, curve.p2);
    normalised.push_back(curve);
    built.points.insert(built.points.end(), {curve.p0, curve.p1, curve.p2});
  }

  std::array<float, kCellsPerSide> centres{};
  for (std::uint32_t i = 0; i < kCellsPerSide; ++i) centres[i] = cell_centre(i);

  std::vector<CellBin> bins(kCellCount);
  std::array<std::array<std::int32_t, kCellsPerSide + 1>, kCellsPerSide> rows{};
  for (std::uint32_t i = 0; i < normalised.size(); ++i) {
    const NormalizedCurve& curve = normalised[i];
    const std::uint32_t n = sample_count(curve);
    std::uint32_t previous = kCellCount;
    for (std::uint32_t k = 0; k <= n; ++k) {
      const Point sample = curve.eval(static_cast<float>(k) / static_cast<float>(n));
      const std::uint32_t column = cell_of(sample[0]);
      const std::uint32_t row = cell_of(sample[1]);
      // Consecutive samples mostly share a cell, whose neighbourhood already lists the curve.
      if (row * kCellsPerSide + column == previous) continue;
      previous = row * kCellsPerSide + column;
      for (std::uint32_t r = row == 0 ? 0 : row - 1; r <= std::min(row + 1, kCellsPerSide - 1); ++r) {
        for (std::uint32_t c = column == 0 ? 0 : column - 1; c <= std::min(column + 1, kCellsPerSide - 1); ++c) {
          CellBin& bin = bins[r * kCellsPerSide + c];
          if (bin.last == i) continue;
          bin.add(i, total_order_key(curve_distance_sq(curve, {centres[c], centres[r]})));
        }
      }
    }
    add_crossings(curve, rows, centres);
  }

  for (std::uint32_t r = 0; r < kCellsPerSide; ++r) {
    std::int32_t winding = 0;
    for (std::uint32_t c = 0; c < kCellsPerSide; ++c) {
      winding += rows[r][c];
      GridCell& cell = built.grid.cells[r * kCellsPerSide + c];
      cell.curves = bins[r * kCellsPerSide + c].curves();
      cell.inside = winding != 0;
    }
  }
  return built;
}

PackedGrid GlyphGrid::pack() const {
  PackedGrid packed;
  packed.blocks.resize(kMaxBlocks, Block{});
  for (std::uint32_t i = 0; i < kCellCount; ++i) {
    const GridCell& cell = cells[i];
    for (std::size_t j = 0; j < std::min(cell.curves.size(), kMaxCurvesPerCell); ++j) {
      const auto stored = static_cast<std::uint16_t>(std::min<std::uint32_t>(cell.curves[j] + 2, 65535));
      packed.blocks[j / 4][i][j % 4] = stored;
    }
    // The shader reads "inside" as z < w; values below 2 are never curves.
    Texel& first = packed.blocks[0][i];
    if (first[2] == 0 && first[3] == 0) {
      first[2] = cell.inside ? 0 : 1;
      first[3] = cell.inside ? 1 : 0;
    } else if ((first[2] < first[3]) != cell.inside) {
      std::swap(first[2], first[3]);
    }
  }
  const auto empty = [](const Block& block) {
    return std::ranges::all_of(block, [](const Texel& t) { return t == Texel{}; });
  };
  while (packed.blocks.size() > 1 && empty(packed.blocks.back())) packed.blocks.pop_back();
  return packed;
}

}  // namespace varkel_plugin_pdf::renderer::vector_grid
