#pragma once
// Page paths as flat-coloured triangles for the mesh pass. Strokes and thin filled rectangles
// keep their centre line and half-width apart, so that the renderer can keep hairlines visible.
#include <string_view>
#include <vector>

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

// The fill's triangles (even-odd, or the centre-line form of a thin rectangle), then the
// stroke's (butt caps, miter joins up to 4, else bevel). Nothing for a path whose mapped
// points are not all finite.
[[nodiscard]] std::vector<DocMeshVertex> tessellate_paint(std::string_view d, const transform::Affine& matrix,
                                                          const FillPaint& fill, const StrokePaint& stroke);

}  // namespace varkel_plugin_pdf::document::path
