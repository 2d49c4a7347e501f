/*
 * Finds the highest level among the inserted boxes that strictly overlap a query box. Boxes are
 * filed in a series of hashed grids whose cells grow by a factor of kMaxSpan from one grid to the
 * next, and a box goes into the first grid where it spans few enough cells. Boxes with an infinite
 * edge go to a separate list instead. A query carries the best level found so far through that
 * list and then through the grids in use, so each scan can stop as soon as no higher level is
 * left. Clearing keeps the allocated grids and cells for the next round.
 */
#include <varkel_core/spatial/level_grid.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace varkel_core::spatial::level_grid {

namespace {

// Cell coordinates stay doubles until they are known to fit, and a double holds every int32 value
// exactly.
constexpr double kMinCell = std::numeric_limits<std::int32_t>::min();
constexpr double kMaxCell = std::numeric_limits<std::int32_t>::max();

// The cast through uint32 keeps a negative y from spreading its sign bits over the x half: (0, -1)
// becomes 0x00000000FFFFFFFF.
std::uint64_t key(std::int32_t x, std::int32_t y) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

bool has_nan(const BoundingBox& b) {
  return std::isnan(b.min.x) || std::isnan(b.min.y) || std::isnan(b.max.x) || std::isnan(b.max.y);
}

bool is_finite(const BoundingBox& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) && std::isfinite(b.max.y);
}

}  // namespace

// The comparisons are strict, so boxes that only share an edge, such as x ranges 0 to 10 and 10 to
// 20, do not overlap. A NaN coordinate makes the result false.
bool overlaps(const BoundingBox& a, const BoundingBox& b) {
  return a.max.x > b.min.x && b.max.x > a.min.x && a.max.y > b.min.y && b.max.y > a.min.y;
}

// Keeps entries in ascending order of level, which scan depends on.
void MaxLevelGrid::place(Entries& entries, const Entry& entry) {
  // New levels mostly land at the end.
  auto it = entries.end();
  while (it != entries.begin() && std::prev(it)->level > entry.level) --it;
  entries.insert(it, entry);
}

// Reads from the highest level down, so the first overlap is the answer, and stops once the
// remaining levels cannot beat best.
std::uint32_t MaxLevelGrid::scan(const Entries& entries, const BoundingBox& box, std::uint32_t best) {
  for (auto it = entries.rbegin(); it != entries.rend() && it->level > best; ++it) {
    if (overlaps(it->box, box)) return it->level;
  }
  return best;
}

// ---- one grid ----

void MaxLevelGrid::Grid::clear(double cell_size) {
  cell_size_ = cell_size;
  index_.clear();
  for (std::uint32_t i = 0; i < used_; ++i) cells_[i].entries.clear();
  used_ = 0;
  min_x_ = min_y_ = 0;
  max_x_ = max_y_ = -1;
}

MaxLevelGrid::Span MaxLevelGrid::Grid::span_of(const BoundingBox& box) const {
  // An inverted box overlaps, by the strict test, only boxes reaching across the range
  // between its edges: those touch the cells of the range either way round.
  return {std::floor(std::min(box.min.x, box.max.x) / cell_size_),
          std::floor(std::min(box.min.y, box.max.y) / cell_size_),
          std::floor(std::max(box.min.x, box.max.x) / cell_size_),
          std::floor(std::max(box.min.y, box.max.y) / cell_size_)};
}

MaxLevelGrid::Entries& MaxLevelGrid::Grid::cell_at(std::int32_t x, std::int32_t y) {
  const auto [it, added] = index_.try_emplace(key(x, y), used_);
  if (added) {
    if (used_ == cells_.size()) cells_.emplace_back();
    cells_[used_].x = x;
    cells_[used_].y = y;
    // The first cell sets the bounds outright; merging it with the cleared range would wrongly
    // pull 0 or -1 into them.
    min_x_ = used_ == 0 ? x : std::min(min_x_, x);
    max_x_ = used_ == 0 ? x : std::max(max_x_, x);
    min_y_ = used_ == 0 ? y : std::min(min_y_, y);
    max_y_ = used_ == 0 ? y : std::max(max_y_, y);
    ++used_;
  }
  return cells_[it->second].entries;
}

bool MaxLevelGrid::Grid::try_insert(const Entry& entry) {
  const Span s = span_of(entry.box);
  // The range is tested before the casts below, because converting a double that does not fit an
  // int32 is undefined. A refused box has touched no cell yet, so the caller can offer it to the
  // next grid.
  if (!(s.x0 >= kMinCell && s.y0 >= kMinCell && s.x1 <= kMaxCell && s.y1 <= kMaxCell &&
        s.x1 - s.x0 < kMaxSpan && s.y1 - s.y0 < kMaxSpan)) {
    return false;
  }
  for (auto x = static_cast<std::int32_t>(s.x0); x <= static_cast<std::int32_t>(s.x1); ++x) {
    for (auto y = static_cast<std::int32_t>(s.y0); y <= static_cast<std::int32_t>(s.y1); ++y) {
      place(cell_at(x, y), entry);
    }
  }
  return true;
}

std::uint32_t MaxLevelGrid::Grid::highest(const BoundingBox& box, std::uint32_t best) const {
  if (used_ == 0) return best;
  // The cells the box touches, within those in use.
  const Span s = span_of(box);
  // Clamping to the bounds in use also makes the range of an infinite query box finite, so the
  // casts below fit.
  const double x0 = std::max<double>(s.x0, min_x_), x1 = std::min<double>(s.x1, max_x_);
  const double y0 = std::max<double>(s.y0, min_y_), y1 = std::min<double>(s.y1, max_y_);
  if (x0 > x1 || y0 > y1) return best;
  // Takes the cheaper way: with 30 cells in use, a range of 10 by 10 reads those 30 instead of
  // looking up 100 keys.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > used_) {
    // The box covers more cells than are in use: read those.
    for (std::uint32_t i = 0; i < used_; ++i) {
      const Cell& cell = cells_[i];
      if (cell.x >= x0 && cell.x <= x1 && cell.y >= y0 && cell.y <= y1) best = scan(cell.entries, box, best);
    }
    return best;
  }
  for (auto x = static_cast<std::int32_t>(x0); x <= static_cast<std::int32_t>(x1); ++x) {
    for (auto y = static_cast<std::int32_t>(y0); y <= static_cast<std::int32_t>(y1); ++y) {
      if (const auto it = index_.find(key(x, y)); it != index_.end()) best = scan(cells_[it->second].entries, box, best);
    }
  }
  return best;
}

// ---- the grids together ----

void MaxLevelGrid::clear(float cell_size) {
  cell_size_ = std::isfinite(cell_size) ? std::max(cell_size, kMinCellSize) : kMinCellSize;
  // The size 0 is never used for filing, since insert gives a grid its real cell size when it
  // takes it into use again.
  for (std::size_t i = 0; i < used_grids_; ++i) grids_[i].clear(0);
  used_grids_ = 0;
  unbounded_.clear();
}

void MaxLevelGrid::insert(const BoundingBox& box, std::uint32_t level) {
  if (has_nan(box)) return;  // overlaps nothing
  const Entry entry{box, level};
  // An infinite edge gives no finite range of cells, so such boxes are scanned by every query.
  if (!is_finite(box)) {
    place(unbounded_, entry);
    return;
  }
  // Each grid takes what spans at most kMaxSpan of its cells; a float box fits within a
  // few dozen grids.
  double cell = cell_size_;
  for (std::size_t i = 0;; ++i, cell *= kMaxSpan) {
    if (i == used_grids_) {
      if (used_grids_ == grids_.size()) grids_.emplace_back();
      grids_[used_grids_++].clear(cell);
    }
    if (grids_[i].try_insert(entry)) return;
  }
}

std::uint32_t MaxLevelGrid::highest_overlapping_level(const BoundingBox& box) const {
  // Levels returned as 0 mean that nothing overlaps.
  if (has_nan(box)) return 0;
  std::uint32_t best = scan(unbounded_, box, 0);
  for (std::size_t i = 0; i < used_grids_; ++i) best = grids_[i].highest(box, best);
  return best;
}

}  // namespace varkel_core::spatial::level_grid
