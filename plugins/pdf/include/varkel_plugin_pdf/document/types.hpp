#pragma once
// A page of a PDF as the board draws it: the service turns every page into an SVG document,
// and the parser turns that into these records, all in page coordinates with every transform
// applied.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varkel_utils/image/rgba.hpp>

namespace varkel_plugin_pdf::document {

// (a, b, c, d, e, f): (x, y) ↦ (a·x + c·y + e, b·x + d·y + f).
using Affine32 = std::array<float, 6>;
// A quadratic Bézier curve: start x, y, control x, y, end x, y. A straight segment from p to q
// is (p, q, q).
using Curve = std::array<float, 6>;
// min x, min y, max x, max y.
using Bounds = std::array<float, 4>;

// Curves with the bounds of all their points.
struct CurveSet {
  std::vector<Curve> curves;
  Bounds bounds{};
};

// A glyph outline; the set is shared, read-only, with the outline cache and other pages.
struct DocGlyph {
  std::shared_ptr<const CurveSet> outline;
};

// A placed glyph.
struct DocInstance {
  std::array<float, 3> color{};
  float alpha = 1.0F;  // every opacity that applies, multiplied in
  Affine32 affine{};   // outline to page coordinates
  std::uint32_t glyph = 0;
};

// One vertex of the page's triangles. Strokes and thin rules keep their centre line in
// `position` and their half-width in `offset`, so that the renderer can widen hairlines; the
// vertex's nominal place is position + offset.
struct DocMeshVertex {
  std::array<float, 4> color{};
  std::array<float, 2> position{};
  std::array<float, 2> offset{};
  friend bool operator==(const DocMeshVertex&, const DocMeshVertex&) = default;
};

// Four points in the order the clip path visits them.
struct ClipQuad {
  std::array<std::array<float, 2>, 4> points{};
  friend bool operator==(const ClipQuad&, const ClipQuad&) = default;
};

struct DocImage {
  varkel_utils::image::RgbaImage image;
  std::array<float, 2> size{};  // the rectangle (0, 0)–size that `affine` places
  Affine32 affine{};
  std::optional<ClipQuad> clip;
};

// The paint order of mesh runs and images. Image: `start` is the index into `images`, `count`
// is unused. Mesh: `count` vertices of `mesh_vertices` from `start` on.
struct PaintOp {
  enum class Tag : std::uint32_t { Image = 0, Mesh = 1 };
  Tag tag = Tag::Mesh;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  friend bool operator==(const PaintOp&, const PaintOp&) = default;
};

struct SvgDocument {
  std::vector<DocGlyph> glyphs;
  std::vector<DocInstance> instances;            // document order; drawn as a layer of their own
  std::vector<DocMeshVertex> mesh_vertices;      // three per triangle
  std::vector<DocImage> images;
  std::vector<PaintOp> ops;                      // every image once; mesh runs merged
  std::array<float, 4> view_box{};               // x, y, width, height
  // What the reader's budgets kept out of the page, each reason once: "path fills too large
  // or too tangled to tessellate", "images beyond the page's image budget".
  std::vector<std::string> left_out;
};

}  // namespace varkel_plugin_pdf::document
