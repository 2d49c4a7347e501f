#pragma once
// Triangulation of polygons with the GLU tessellator (no GL context needed).
#include <optional>
#include <vector>

#include <varkel_plugin_pdf/document/geometry.hpp>

namespace varkel_plugin_pdf::document::glu_tess {

// Three points per triangle covering the contours under the rule; crossings become new
// vertices. Nothing when a point is not finite or the tessellator reports an error.
[[nodiscard]] std::optional<std::vector<path::Vec2>> triangulate(const std::vector<path::Polyline>& contours,
                                                                 path::FillRule rule);

}  // namespace varkel_plugin_pdf::document::glu_tess
