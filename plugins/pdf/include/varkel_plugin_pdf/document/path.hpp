#pragma once
// Path data of page documents: segments, the clip quadrilateral, quadratic curve outlines,
// the tessellator's path and glyph outlines with their per-thread cache.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_plugin_pdf/document/geometry.hpp>
#include <varkel_plugin_pdf/document/transform.hpp>
#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::document::path {

// One segment in the path's absolute coordinates. Move and Line use p[0]; Quad p[0] (control),
// p[1] (end); Cubic p[0], p[1] (controls), p[2] (end); Close none.
struct Seg {
  enum class Kind : std::uint8_t { Move, Line, Quad, Cubic, Close };
  Kind kind = Kind::Move;
  std::array<Vec2, 3> p{};
  friend bool operator==(const Seg&, const Seg&) = default;
};

// Reads until the data breaks off or names an unsupported command; arcs become their chord.
[[nodiscard]] std::vector<Seg> parse_segments(std::string_view d);

// The segments rebuilt as the tessellator reads them: subpaths, each closed or left open.
struct TessPath {
  struct Subpath {
    Vec2 start;
    std::vector<Seg> segments;  // Line, Quad and Cubic only
    bool closed = false;
  };
  std::vector<Subpath> subpaths;
};

[[nodiscard]] TessPath build_tess_path(const std::vector<Seg>& segments);

// Polylines of the path whose curves lie within `tolerance` of the true ones.
[[nodiscard]] std::vector<Polyline> flatten(const TessPath& path, float tolerance);

// The filled area of the path under the rule; 0 when tessellation fails.
[[nodiscard]] float fill_area(const TessPath& path, FillRule rule);

// The first four distinct end points of Move and Line segments, mapped by the matrix.
[[nodiscard]] std::optional<ClipQuad> path_quad(std::string_view d, const transform::Affine& matrix);

// Every subpath closed, lines as straight curves, cubics approximated; nothing without curves.
[[nodiscard]] std::optional<CurveSet> path_to_quad_curves(std::string_view d);

void push_line(std::vector<Curve>& curves, Vec2 from, Vec2 to);

// Quadratic pieces of a cubic, halving until flat or five levels deep.
void cubic_to_quads_rec(const std::array<Vec2, 4>& points, std::vector<Curve>& curves, int depth);

// A glyph outline whose overlapping parts are merged, so that the nonzero coverage of the
// glyph pass draws it as the page means; shared with a per-thread cache of 1,024 texts.
// Null when the data gives no outline.
[[nodiscard]] std::shared_ptr<const CurveSet> path_to_glyph_curves(std::string_view d);

}  // namespace varkel_plugin_pdf::document::path
