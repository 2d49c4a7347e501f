#pragma once
// What the freehand stroke renderer uploads for a batch of outlines: per outline a stencil fan
// (filled by the non-zero rule), a cover quad over its box grown by half a pixel (a quarter
// of the ribbon's half-width), and a ribbon along its edge fading to nothing, all in shared
// lists.
//
// Outlines are drawn simplified to within half a pixel (a quarter of the ribbon's
// half-width): a generated outline holds far more points than a small or distant stroke
// covers pixels, and every point costs triangles in each frame. The ribbon is one quad an
// edge, across the outline from one side's offset to the other's; its fragments fade with
// the distance from the middle, which the vertices carry as `edge` (-1, 1).
//
// One stencil pass of every outline followed by every cover quad would paint a pixel of a
// stroke lying in an earlier stroke's quad with the earlier colour, against the z order. So
// the batch is drawn in runs: consecutive strokes whose quads do not overlap share one
// stencil-and-cover pair, an overlapping stroke starts a new run, and each run's ribbons are
// drawn after its cover. A run is a set of index ranges into the shared lists.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_plugin_freedraw/components.hpp>

namespace varkel_plugin_freedraw::fill_buffers {

using components::BoundingBox;
using components::FreedrawColor;
using components::Vec2;

struct StencilVertex {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const StencilVertex&, const StencilVertex&) = default;
};
struct ColorVertex {
  float x = 0.0f;
  float y = 0.0f;
  FreedrawColor color{};
  friend bool operator==(const ColorVertex&, const ColorVertex&) = default;
};
struct RibbonVertex {
  float x = 0.0f;
  float y = 0.0f;
  FreedrawColor color{};
  float edge = 0.0f;
  friend bool operator==(const RibbonVertex&, const RibbonVertex&) = default;
};
static_assert(sizeof(StencilVertex) == 8 && sizeof(ColorVertex) == 24 && sizeof(RibbonVertex) == 28);

// One outline to draw, in world units.
struct StrokeData {
  std::vector<Vec2> outline;
  FreedrawColor color{};
};

// Index ranges (first index, count) of one stencil-and-cover pair and its ribbons.
struct IndexRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const IndexRange&, const IndexRange&) = default;
};
struct DrawRun {
  IndexRange stencil;
  IndexRange cover;
  IndexRange ribbon;
  friend bool operator==(const DrawRun&, const DrawRun&) = default;
};

struct FillBuffers {
  std::vector<StencilVertex> stencil_vertices;
  std::vector<std::uint32_t> stencil_indices;
  std::vector<ColorVertex> cover_vertices;
  std::vector<std::uint32_t> cover_indices;
  std::vector<RibbonVertex> ribbon_vertices;
  std::vector<std::uint32_t> ribbon_indices;
  std::vector<DrawRun> runs;
};

// The offset of the ribbon at p, whose neighbours are prev and next: along the bisecting
// normal, w long on a straight edge and up to 2w at a sharp corner; a repeated point takes
// its direction from the other edge alone.
[[nodiscard]] Vec2 ribbon_offset(Vec2 prev, Vec2 p, Vec2 next, float w);

// The outline as drawn at this ribbon half-width: within w / 4 of the given one, and the given
// one where that would leave fewer than three points.
[[nodiscard]] std::vector<Vec2> drawn_outline(std::span<const Vec2> outline, float half_width);

// The lists of the outlines in order; outlines of fewer than three points are skipped.
[[nodiscard]] FillBuffers build(std::span<const StrokeData> strokes, float half_width);

}  // namespace varkel_plugin_freedraw::fill_buffers
