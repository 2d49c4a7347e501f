#pragma once
// The two arrangements of a container's items, as numbers only: the grid of equal
// minmax(auto, 1fr) tracks with leaves of definite size (the CSS grid rules this needs:
// track sizing, fractional tracks, padding, gaps, content distribution, item alignment and
// rounding to whole units), and the automatic flow that packs items left to right in rows
// and shrinks them all by one factor until the rows fit.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::arrange {

struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A definite length in world units, or a fraction of the leaf's grid cell.
struct LeafLength {
  float value = 0.0f;
  bool fraction = false;
};

struct Leaf {
  LeafLength width;
  LeafLength height;
};

struct Grid {
  float width = 0.0f;   // the container's border box
  float height = 0.0f;
  components::Padding padding;  // each side at least 0
  float gap_x = 0.0f;           // at least 0
  float gap_y = 0.0f;
  std::uint32_t columns = 1;     // at least 1
  std::uint32_t rows = 0;        // explicit rows; more are added as the leaves need them
  components::Justify justify = components::Justify::Start;
  components::Align align = components::Align::Start;
  components::AlignContent align_content = components::AlignContent::Start;
};

// Each leaf's box relative to the container's border box, placed row by row and rounded to
// whole units.
[[nodiscard]] std::vector<Rect> layout_grid(const Grid& grid, std::span<const Leaf> leaves);

struct FlowNode {
  float width = 0.0f;
  float height = 0.0f;
};

// The largest scale in (0.0001, 1] at which the rows fit the height, to within 0.0005.
[[nodiscard]] float flow_scale(std::span<const FlowNode> nodes, float inner_width, float inner_height, float gap_x,
                               float gap_y);
// Each node's box at the scale, rows starting at (left, top).
[[nodiscard]] std::vector<Rect> flow_boxes(std::span<const FlowNode> nodes, float scale, float left, float top,
                                           float inner_width, float gap_x, float gap_y);

}  // namespace varkel_plugin_layout::arrange
