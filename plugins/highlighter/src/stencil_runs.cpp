/*
 * Tracks which pixels a run of strokes may colour, using a grid of cells that each list the
 * rectangles touching them. A rectangle is entered in every cell it spans, so a query needs to
 * look only at the cells of its own rectangle. The list of filled cells makes emptying a run cost
 * as much as the run used, not as much as the target.
 */
#include <varkel_plugin_highlighter/stencil_runs.hpp>

#include <algorithm>

namespace varkel_plugin_highlighter::stencil_runs {

PixelRect union_of(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void RunFootprint::start(std::uint32_t width, std::uint32_t height) {
  // Comes before any resize, because the indices in `filled_` belong to the old grid.
  clear();
  // Rounds up so that a partial cell at the edge counts: a width of 200 gives 7 columns.
  const std::uint32_t columns = std::max<std::uint32_t>(1, (width + kCell - 1) / kCell);
  const std::uint32_t rows = std::max<std::uint32_t>(1, (height + kCell - 1) / kCell);
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  cells_.assign(std::size_t{columns_} * rows_, {});
}

RunFootprint::Cells RunFootprint::cells_of(const PixelRect& rect) const {
  const auto column = [&](std::uint32_t x) { return std::min(x / kCell, columns_ - 1); };
  const auto row = [&](std::uint32_t y) { return std::min(y / kCell, rows_ - 1); };
  // The far edges are exclusive, so a rectangle from 0 to 32 stays in column 0. An empty rectangle
  // could wrap below zero here, so callers turn it away first.
  return {column(rect.x0), row(rect.y0), column(rect.x1 - 1), row(rect.y1 - 1)};
}

bool RunFootprint::overlaps(const PixelRect& rect) const {
  if (rect.empty() || filled_.empty()) return false;
  const Cells cells = cells_of(rect);
  for (std::uint32_t r = cells.r0; r <= cells.r1; ++r) {
    for (std::uint32_t c = cells.c0; c <= cells.c1; ++c) {
      const auto& held = cells_[std::size_t{r} * columns_ + c];
      if (std::ranges::any_of(held, [&](const PixelRect& other) { return other.meets(rect); })) return true;
    }
  }
  return false;
}

void RunFootprint::add(const PixelRect& rect) {
  if (rect.empty() || cells_.empty()) return;
  const Cells cells = cells_of(rect);
  for (std::uint32_t r = cells.r0; r <= cells.r1; ++r) {
    for (std::uint32_t c = cells.c0; c <= cells.c1; ++c) {
      const std::uint32_t index = r * columns_ + c;
      if (cells_[index].empty()) filled_.push_back(index);
      cells_[index].push_back(rect);
    }
  }
}

void RunFootprint::clear() {
  for (const std::uint32_t index : filled_) cells_[index].clear();
  filled_.clear();
}

}  // namespace varkel_plugin_highlighter::stencil_runs
