#pragma once
// Page paths as flat-coloured triangles for the mesh pass. Strokes and thin filled rectangles
// keep their centre line and half-width apart, so that the renderer can keep hairlines visible.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_plugin_pdf/document/path.hpp>
#include <varkel_plugin_pdf/document/transform.hpp>
#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::document::path {

struct FillPaint {
  float r = 0, g = 0, b = 0, a = 0;
  bool present = false;
};

struct StrokePaint {
  float r = 0, g = 0, b = 0, a = 0;
  float width = 0;
  bool present = false;
};

// A vertex in the path's own units; a stroke's offset is for a half-width of 1.
struct LocalVertex {
  Vec2 position;
  double ox = 0;
  double oy = 0;
};

// One path's triangles, tessellated in its own units on first use and placed by each paint:
// a page that uses one path many times tessellates it once.
class PathMesh {
 public:
  explicit PathMesh(std::string_view d);
  // The fill's triangles (even-odd, or the centre-line form of a thin rectangle), then the
  // stroke's (butt caps, miter joins up to 4, else bevel). Nothing for a path whose mapped
  // points are not all finite. A fill whose outline has more edges or crossings than the
  // tessellator is given (the path budgets) is left out.
  [[nodiscard]] std::vector<DocMeshVertex> paint(const transform::Affine& matrix, const FillPaint& fill,
                                                 const StrokePaint& stroke);
  // Whether a paint left the fill out for its outline's tangle.
  [[nodiscard]] bool fill_left_out() const { return fill_left_out_; }

 private:
  std::vector<Seg> segments_;
  std::optional<std::vector<LocalVertex>> fill_;
  std::optional<std::vector<LocalVertex>> stroke_;
  bool fill_left_out_ = false;
};

// PathMesh of the data, painted once.
[[nodiscard]] std::vector<DocMeshVertex> tessellate_paint(std::string_view d, const transform::Affine& matrix,
                                                          const FillPaint& fill, const StrokePaint& stroke);

}  // namespace varkel_plugin_pdf::document::path
