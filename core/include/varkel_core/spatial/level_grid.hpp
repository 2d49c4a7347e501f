#pragma once
// Boxes tagged with a level, answering the highest level among the stored boxes that
// strictly overlap a given box: the search behind each z-order level. Uniform grids of
// square cells, each cell holding the boxes that touch it in ascending level order, so
// that a query reads every cell it touches from the top down and stops at the first box
// it overlaps. A box goes to the finest grid on which it spans at most kMaxSpan cells per
// axis; every further grid has cells kMaxSpan times as wide. Rebuilt per layer; storage is
// reused.
#include <cstdint>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>

namespace varkel_core::spatial::level_grid {

using components::BoundingBox;

// Strict: boxes that share only an edge or a corner do not overlap.
[[nodiscard]] bool overlaps(const BoundingBox& a, const BoundingBox& b);

// Cells are at least this wide, so that boxes without extent still get a grid.
inline constexpr float kMinCellSize = 1.0f;
inline constexpr std::int64_t kMaxSpan = 8;

class MaxLevelGrid {
 public:
  // Empties the grids for boxes of about cell_size (the cells of the finest grid); keeps
  // the storage.
  void clear(float cell_size);
  void insert(const BoundingBox& box, std::uint32_t level);
  // 0 when no stored box overlaps.
  [[nodiscard]] std::uint32_t highest_overlapping_level(const BoundingBox& box) const;

 private:
  struct Entry {
    BoundingBox box;
    std::uint32_t level = 0;
  };
  // Ascending by level.
  using Entries = std::vector<Entry>;
  // Cell coordinates, in doubles so that no box can overflow them.
  struct Span {
    double x0, y0, x1, y1;
  };
  struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Entries entries;
  };
  class Grid {
   public:
    void clear(double cell_size);
    [[nodiscard]] Span span_of(const BoundingBox& box) const;
    // False when the box spans too many cells or lies beyond their coordinates.
    bool try_insert(const Entry& entry);
    [[nodiscard]] std::uint32_t highest(const BoundingBox& box, std::uint32_t best) const;

   private:
    Entries& cell_at(std::int32_t x, std::int32_t y);

    double cell_size_ = kMinCellSize;
    boost::unordered_flat_map<std::uint64_t, std::uint32_t> index_;  // cell key -> position in cells_
    std::vector<Cell> cells_;  // the first used_ are in use
    std::uint32_t used_ = 0;
    // The cell coordinates in use.
    std::int32_t min_x_ = 0, min_y_ = 0, max_x_ = -1, max_y_ = -1;
  };

  // Keeps the list ascending.
  static void place(Entries& entries, const Entry& entry);
  // The highest level above best among the entries overlapping the box.
  [[nodiscard]] static std::uint32_t scan(const Entries& entries, const BoundingBox& box, std::uint32_t best);

  double cell_size_ = kMinCellSize;
  // Finest first; the first used_grids_ are in use.
  std::vector<Grid> grids_;
  std::size_t used_grids_ = 0;
  // Boxes with an infinite edge.
  Entries unbounded_;
};

}  // namespace varkel_core::spatial::level_grid
