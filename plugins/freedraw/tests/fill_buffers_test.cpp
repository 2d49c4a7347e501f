// The lists the freehand renderer uploads: fan, quad and ribbon per outline, the ribbon's
// offsets, and the runs that keep overlapping strokes in their order.
#include <varkel_plugin_freedraw/fill_buffers.hpp>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace varkel_plugin_freedraw::fill_buffers {
namespace {

StrokeData square(float x, float y, float size, FreedrawColor color = {1, 0, 0, 1}) {
  return {{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, color};
}

TEST(FillBuffers, ATriangle) {
  const StrokeData triangle{{{0, 0}, {10, 0}, {0, 10}}, {0, 0, 1, 0.5f}};
  const FillBuffers b = build(std::span(&triangle, 1), 1.5f);
  EXPECT_EQ(b.stencil_vertices.size(), 4u);
  EXPECT_EQ(b.stencil_vertices[0], (StencilVertex{10.0f / 3, 10.0f / 3}));
  EXPECT_EQ(b.stencil_indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 1}));
  ASSERT_EQ(b.cover_vertices.size(), 4u);
  // The quad: the box and half a pixel.
  EXPECT_EQ(b.cover_vertices[0], (ColorVertex{-0.375f, -0.375f, {0, 0, 1, 0.5f}}));
  EXPECT_EQ(b.cover_vertices[2], (ColorVertex{10.375f, 10.375f, {0, 0, 1, 0.5f}}));
  EXPECT_EQ(b.cover_indices.size(), 6u);
  // The ribbon: a quad an edge from one side (-1) to the other (1), in the stroke's colour.
  EXPECT_EQ(b.ribbon_vertices.size(), 6u);
  EXPECT_EQ(b.ribbon_indices.size(), 6u * 3);
  EXPECT_EQ(b.ribbon_vertices[0].edge, -1.0f);
  EXPECT_EQ(b.ribbon_vertices[1].edge, 1.0f);
  EXPECT_EQ(b.ribbon_vertices[1].color, (FreedrawColor{0, 0, 1, 0.5f}));
  EXPECT_EQ(b.runs, (std::vector<DrawRun>{{{0, 9}, {0, 6}, {0, 18}}}));
  // Too few points: nothing at all.
  const StrokeData line{{{0, 0}, {10, 0}}, {}};
  EXPECT_TRUE(build(std::span(&line, 1), 1.5f).runs.empty());
}

TEST(FillBuffers, RibbonOffsets) {
  const auto length = [](Vec2 v) { return std::hypot(v.x, v.y); };
  // A straight edge: the normal, w long.
  const Vec2 straight = ribbon_offset({0, 0}, {5, 0}, {10, 0}, 2);
  EXPECT_NEAR(straight.x, 0, 1e-6);
  EXPECT_NEAR(std::fabs(straight.y), 2, 1e-6);
  // A repeated point: from the other edge alone, capped at 2w.
  const Vec2 repeated = ribbon_offset({5, 0}, {5, 0}, {5, 10}, 2);
  EXPECT_NEAR(repeated.y, 0, 1e-6);
  EXPECT_NEAR(length(repeated), 4, 1e-5);
  // A right angle: sqrt(2) w; a hairpin is capped at 2w.
  EXPECT_NEAR(length(ribbon_offset({0, 0}, {10, 0}, {10, 10}, 1)), std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(length(ribbon_offset({0, 0}, {10, 0}, {0, 0.5f}, 1)), 2, 1e-5);
}

TEST(FillBuffers, OverlappingStrokesStartNewRuns) {
  // Blue, then red apart from it, then green over blue: blue and red share a run; green,
  // drawn later, gets its own so that the blue quad cannot paint it.
  const StrokeData strokes[] = {square(0, 0, 10, {0, 0, 1, 1}), square(100, 0, 10, {1, 0, 0, 1}),
                                square(5, 5, 10, {0, 1, 0, 1}), square(10, 50, 1), square(0, 5, 0)};
  const FillBuffers b = build(strokes, 1);
  // Strokes closer than any margin but apart share a run: a grid packs into one.
  std::vector<StrokeData> grid;
  for (int i = 0; i < 100; ++i) grid.push_back(square(static_cast<float>(i % 10) * 12.8f, static_cast<float>(i / 10) * 7.2f, 5));
  EXPECT_EQ(build(grid, 2).runs.size(), 1u);
  // The fourth square lies clear of the green quad and joins its run; so does the fifth (a
  // point), which overlaps only the blue square of the run before.
  ASSERT_EQ(b.runs.size(), 2u);
  EXPECT_EQ(b.runs[0], (DrawRun{{0, 24}, {0, 12}, {0, 48}}));
  EXPECT_EQ(b.runs[1], (DrawRun{{24, 36}, {12, 18}, {48, 72}}));
  EXPECT_EQ(b.cover_vertices[8].color, (FreedrawColor{0, 1, 0, 1}));
}

TEST(FillBuffers, OutlinesAreDrawnToHalfAPixel) {
  // A 60-point ellipse 10 x 5 units wide: at zoom 1 (half-width 2) a handful of its points
  // stay, none of the given ones farther than half a unit from the drawn polygon; at zoom 8
  // more stay; a stroke smaller than the tolerance keeps its own points.
  std::vector<Vec2> ellipse;
  for (int i = 0; i < 60; ++i) {
    const float a = static_cast<float>(i) * 2.0f * 3.14159265f / 60.0f;
    ellipse.push_back({5.0f * std::cos(a), 2.5f * std::sin(a)});
  }
  const auto segment_distance = [](Vec2 p, Vec2 a, Vec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    const float t = l > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0f, 1.0f) : 0.0f;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
  };
  const std::vector<Vec2> coarse = drawn_outline(ellipse, 2.0f);
  EXPECT_LE(coarse.size(), 12u);
  for (const Vec2 p : ellipse) {
    float nearest = 1e9f;
    for (std::size_t i = 0; i < coarse.size(); ++i) {
      nearest = std::min(nearest, segment_distance(p, coarse[i], coarse[(i + 1) % coarse.size()]));
    }
    EXPECT_LE(nearest, 0.5f + 1e-4f);
  }
  EXPECT_GT(drawn_outline(ellipse, 0.25f).size(), 2 * coarse.size());
  const std::vector<Vec2> speck{{0, 0}, {0.1f, 0}, {0, 0.1f}};
  EXPECT_EQ(drawn_outline(speck, 2.0f), speck);
  // The buffers follow the drawn outline: a fan triangle and a ribbon quad per drawn point.
  const StrokeData stroke{ellipse, {1, 0, 0, 1}};
  const FillBuffers b = build(std::span(&stroke, 1), 2.0f);
  EXPECT_EQ(b.stencil_indices.size(), 3 * coarse.size());
  EXPECT_EQ(b.ribbon_indices.size(), 6 * coarse.size());
}

}  // namespace
}  // namespace varkel_plugin_freedraw::fill_buffers
