#pragma once
// From a stored ink stroke to what its signed-distance renderers draw, in world units: the
// pen's cubic segments and stroke uniform; the highlighter's segments cut into pieces no
// longer than a chunk, grouped into chunks of at most eight with every nearby segment as a
// neighbour (so that a chunk's quad meets the stroke wherever it could cover a pixel); and
// the pen's transform bake, which folds a scale or turn into the points.
#include <cstdint>
#include <optional>
#include <vector>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_pen_element/components.hpp>
#include <varkel_plugin_pen_element/sdf_grid.hpp>

namespace varkel_plugin_pen_element::sdf_stroke {

using components::Stroke;
using components::Vec2;
using sdf_grid::HighlighterSegment;
using sdf_grid::PenSegment;
using sdf_grid::StrokeInfoUniform;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// p scaled about the pivot, turned, then moved; an offset (a handle) only scaled and turned.
[[nodiscard]] Vec2 map_point(const Transform& transform, Vec2 p, Vec2 pivot);
[[nodiscard]] Vec2 map_offset(const Transform& transform, Vec2 h);
// A stroke's width grows with the larger scale; a mirrored axis keeps it positive.
[[nodiscard]] float thickness_scale(const Transform& transform);

// A stored transform worth folding into the points: scaled or turned by more than 0.001.
[[nodiscard]] bool needs_bake(const Transform& transform);
// The stroke with the transform folded in about the pivot (its box's centre); its new
// transform is the identity.
[[nodiscard]] Stroke bake(const Stroke& stroke, const Transform& transform, Vec2 pivot);

struct PenStrokeData {
  std::vector<PenSegment> segments;
  StrokeInfoUniform info;  // grid fields left as placeholders
};
// The pen's segments through the world transform: a handle's end, or a third of the chord.
// Fewer than two points: no segments, a zero box and the unscaled thickness.
[[nodiscard]] PenStrokeData pen_stroke(const Stroke& stroke, const Transform& world, Vec2 pivot);
// The live pen stroke, already in world units.
[[nodiscard]] PenStrokeData pen_preview(const Stroke& stroke);

struct HighlighterChunk {
  std::vector<HighlighterSegment> segments;  // its own, then its neighbours in stroke order
  std::uint32_t own = 0;                     // how many of them are its own
  StrokeInfoUniform info;                    // the box of its own segments
};
struct HighlighterStrokeData {
  std::vector<HighlighterChunk> chunks;
  BoundingBox box;
  float thickness = 0.0f;  // scaled
  std::uint32_t segment_count = 0;  // before cutting
};
// The largest side of a chunk: three stroke widths within [48, 72].
[[nodiscard]] float chunk_extent(float thickness);
// The highlighter's segments through the world transform, with cap flags.
[[nodiscard]] std::vector<HighlighterSegment> highlighter_segments(const Stroke& stroke, const Transform& world,
                                                                   Vec2 pivot);
// A segment longer than `extent` cut into straight pieces along its curve (at most 16).
void subdivide(std::vector<HighlighterSegment>& segments, float extent);
// Chunks of the segments (each at most 8 and within extent x extent), with neighbours.
[[nodiscard]] std::vector<HighlighterChunk> chunk(const std::vector<HighlighterSegment>& segments, float thickness,
                                                  const components::StrokeColor& color, float extent);
[[nodiscard]] HighlighterStrokeData highlighter_stroke(const Stroke& stroke, const Transform& world, Vec2 pivot);

}  // namespace varkel_plugin_pen_element::sdf_stroke
