#pragma once
// Which highlighter strokes of a frame share a stencil reference. A stroke covers a pixel
// once because it writes its reference where the stencil does not hold it yet; strokes that
// touch no pixel in common cannot blend over each other, so a run of such strokes, drawn one
// after another, may share one reference and one draw and still colour exactly the pixels
// that one reference each would. A stroke that overlaps one of the current run starts the
// next run, with the next reference, so it blends over the earlier strokes.
#include <cstdint>
#include <vector>

namespace varkel_plugin_highlighter::stencil_runs {

// One reference per run drawn in a frame: 1 to 255, then, after the stencil was cleared, 1
// again.
class StencilReferences {
 public:
  void begin_frame() { last_ = 0; }
  // The next reference, and whether the stencil must be cleared before it is used.
  struct Next {
    std::uint32_t reference;
    bool clear_first;
  };
  [[nodiscard]] Next next() {
    const bool wrap = last_ == 255;
    last_ = wrap ? 1 : last_ + 1;
    return {last_, wrap};
  }

 private:
  std::uint32_t last_ = 0;
};

// Pixels [x0, x1) x [y0, y1) of the target.
struct PixelRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  [[nodiscard]] bool meets(const PixelRect& other) const {
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
[[nodiscard]] PixelRect union_of(const PixelRect& a, const PixelRect& b);

// The pixels the strokes of the current run may colour, each stroke as one rectangle, kept in
// square cells of the target so that a stroke is compared only with the strokes near it.
class RunFootprint {
 public:
  // An empty run over a target of that size.
  void start(std::uint32_t width, std::uint32_t height);
  // Whether the rectangle meets one of the run's.
  [[nodiscard]] bool overlaps(const PixelRect& rect) const;
  void add(const PixelRect& rect);
  // Empties the run, keeping the target.
  void clear();

 private:
  static constexpr std::uint32_t kCell = 32;
  // The cells a rectangle lies in: columns [c0, c1], rows [r0, r1].
  struct Cells {
    std::uint32_t c0, r0, c1, r1;
  };
  [[nodiscard]] Cells cells_of(const PixelRect& rect) const;

  std::uint32_t columns_ = 0, rows_ = 0;
  std::vector<std::vector<PixelRect>> cells_;
  std::vector<std::uint32_t> filled_;  // cells holding rectangles
};

}  // namespace varkel_plugin_highlighter::stencil_runs
