// From stored ink strokes to signed-distance segments: the pen's transform bake, thickness
// through mirrored transforms, the highlighter's cut, chunks and neighbours.
#include <varkel_plugin_pen_element/sdf_stroke.hpp>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace varkel_plugin_pen_element::sdf_stroke {
namespace {

// Checks the step from stored strokes to curve segments against worked numbers, for pen and
// highlighter. line and scaled build the inputs, and the last argument of the stroke functions is
// the centre that a transform turns and scales about. Highlighter strokes go further than pen
// strokes: their segments carry end caps, long ones are cut by subdivide, and chunk groups them
// with the neighbours they may overlap. The last test repeats that grouping by brute force and
// expects the same lists.
Stroke line(std::vector<Vec2> points, float thickness) {
  Stroke s;
  s.points = std::move(points);
  s.thickness = thickness;
  return s;
}

Transform scaled(float sx, float sy, float rotation = 0.0f) {
  Transform t;
  t.scale = {sx, sy};
  t.rotation = rotation;
  return t;
}

TEST(SdfStroke, BakeFoldsScaleAndTurnOnly) {
  Transform moved;
  moved.position = {30, 40};
  // A move is left in the transform, so it alone never calls for a bake.
  EXPECT_FALSE(needs_bake(moved));
  // The tolerance for a turn lies between these two angles.
  EXPECT_FALSE(needs_bake(scaled(1, 1, 0.0005f)));
  EXPECT_TRUE(needs_bake(scaled(1, 1, 0.002f)));
  EXPECT_TRUE(needs_bake(scaled(2, 1)));
  // Scaled (2, 1) about the box's centre (50, 0): the points spread, the handle doubles in x,
  // the thickness doubles.
  Stroke stroke = line({{0, 0}, {100, 0}}, 3);
  stroke.handles = std::vector<components::VertexHandles>{{std::nullopt, Vec2{10, 5}}, {Vec2{-10, 0}, std::nullopt}};
  const Stroke baked = bake(stroke, scaled(2, 1), {50, 0});
  EXPECT_EQ(baked.points, (std::vector<Vec2>{{-50, 0}, {150, 0}}));
  // Handles are offsets, so they are scaled without the centre: (10 * 2, 5 * 1).
  EXPECT_EQ((*baked.handles)[0].out, (Vec2{20, 5}));
  EXPECT_EQ((*baked.handles)[1].in, (Vec2{-20, 0}));
  // An absent handle stays absent and does not become a zero offset.
  EXPECT_FALSE((*baked.handles)[0].in);
  EXPECT_EQ(baked.thickness, 6);
}

TEST(SdfStroke, MirroredStrokesKeepTheirThickness) {
  const Stroke stroke = line({{0, 0}, {10, 10}}, 4);
  // A mirror has negative factors; the thickness must use their size, or it would turn negative.
  EXPECT_EQ(pen_stroke(stroke, scaled(-1, -1), {5, 5}).info.thickness, 4);
  EXPECT_EQ(bake(stroke, scaled(-1, -1), {5, 5}).thickness, 4);
  // 4 * |-2|: the stretched axis decides, not the one left at 1.
  EXPECT_EQ(highlighter_stroke(stroke, scaled(-2, 1), {5, 5}).thickness, 8);
  // A one-point stroke: no segments, a zero box, the thickness unscaled.
  const PenStrokeData dot = pen_stroke(line({{7, 7}}, 4), scaled(3, 3), {7, 7});
  EXPECT_TRUE(dot.segments.empty());
  EXPECT_EQ(dot.info.bbox_min, (Vec2{0, 0}));
  EXPECT_EQ(dot.info.bbox_max, (Vec2{0, 0}));
  EXPECT_EQ(dot.info.thickness, 4);
}

TEST(SdfStroke, HighlighterSegmentsCarryCaps) {
  const auto segments = highlighter_segments(line({{0, 0}, {30, 0}, {60, 0}, {90, 0}}, 10), {}, {45, 0});
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].start_cap, 1);
  EXPECT_EQ(segments[0].end_cap, 0);
  // Inner joins have no cap at either side.
  EXPECT_EQ(segments[1].start_cap + segments[1].end_cap, 0);
  EXPECT_EQ(segments[2].end_cap, 1);
  // A straight piece has its control points at the thirds: 10 and 20 of 30.
  EXPECT_FLOAT_EQ(segments[0].p1.x, 10);
  EXPECT_FLOAT_EQ(segments[0].p2.x, 20);
}

TEST(SdfStroke, LongSegmentsAreCutIntoAtMostSixteenPieces) {
  // At 48 a piece, 100 needs 3 (100 / 48 is 2.08, rounded up). 1,000 would need 21 and is held at
  // 16, as is 100,000.
  for (const auto& [length, pieces] : {std::pair{1000.0f, 16u}, std::pair{100000.0f, 16u}, std::pair{100.0f, 3u}}) {
    std::vector<HighlighterSegment> segments = highlighter_segments(line({{0, 0}, {length, 0}}, 10), {}, {0, 0});
    subdivide(segments, 48);
    ASSERT_EQ(segments.size(), pieces) << length;
    EXPECT_EQ(segments.front().start_cap, 1);
    EXPECT_EQ(segments.back().end_cap, 1);
    // Cutting adds no caps: only the outer ends keep the ones the segment had.
    EXPECT_EQ(segments[1].start_cap + segments[1].end_cap, 0);
    EXPECT_FLOAT_EQ(segments.back().p3.x, length);
  }
}

TEST(SdfStroke, ChunksStayWithinTheirExtent) {
  // A zigzag: chunk extent 48 at thickness 10, 72 at 30.
  std::vector<Vec2> points;
  // The longest step is the drop from y = 36 to 0, about 37 long, so any one segment fits the
  // smaller extent.
  for (int i = 0; i < 200; ++i) points.push_back({static_cast<float>(i * 7), static_cast<float>((i % 5) * 9)});
  for (const auto& [thickness, extent] : {std::pair{10.0f, 48.0f}, std::pair{30.0f, 72.0f}}) {
    EXPECT_EQ(chunk_extent(thickness), extent);
    const HighlighterStrokeData data = highlighter_stroke(line(points, thickness), {}, {0, 0});
    ASSERT_FALSE(data.chunks.empty());
    // 200 points make 199 segments, none of them cut.
    EXPECT_EQ(data.segment_count, 199u);
    for (const HighlighterChunk& c : data.chunks) {
      EXPECT_LE(c.info.bbox_max.x - c.info.bbox_min.x, extent);
      EXPECT_LE(c.info.bbox_max.y - c.info.bbox_min.y, extent);
      // The count takes in the neighbours as well as the chunk's own segments.
      EXPECT_EQ(c.info.segment_count, c.segments.size());
      EXPECT_EQ(c.info.thickness, thickness);
    }
  }
}

TEST(SdfStroke, NeighboursAreThoseOfTheFullComparison) {
  // A random walk that crosses itself: each chunk's list is its own segments, then every
  // other segment whose box meets its box grown by the thickness, in stroke order.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> step(-15, 15);
  std::vector<HighlighterSegment> segments;
  Vec2 at{0, 0};
  for (int i = 0; i < 3000; ++i) {
    // Held inside a 600 x 600 square, so that 3,000 short steps must cross and give chunks
    // neighbours from far along the stroke.
    const Vec2 next{std::clamp(at.x + step(random), -300.0f, 300.0f), std::clamp(at.y + step(random), -300.0f, 300.0f)};
    segments.push_back({at, next, at, next});
    at = next;
  }
  const float thickness = 12;
  const auto chunks = chunk(segments, thickness, {1, 1, 0, 0.4f}, chunk_extent(thickness));
  // Chunks own consecutive runs of the stroke, so a running index is enough to find each one's
  // segments.
  std::size_t first = 0;
  for (const HighlighterChunk& c : chunks) {
    const std::size_t own = c.own;
    // With none of its own, a chunk would have no box to compare and first would stop advancing.
    ASSERT_GE(own, 1u);
    BoundingBox box = sdf_grid::control_box(segments[first]);
    for (std::size_t k = 1; k < own; ++k) box = box.union_with(sdf_grid::control_box(segments[first + k]));
    EXPECT_EQ(box.min, c.info.bbox_min);
    EXPECT_EQ(box.max, c.info.bbox_max);
    std::vector<HighlighterSegment> expected(segments.begin() + static_cast<std::ptrdiff_t>(first),
                                             segments.begin() + static_cast<std::ptrdiff_t>(first + own));
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (s >= first && s < first + own) continue;
      const BoundingBox b = sdf_grid::control_box(segments[s]);
      // Touching counts as meeting: with a thickness of 12, a segment starting exactly 12 past the
      // box is still a neighbour.
      if (b.min.x <= box.max.x + thickness && box.min.x - thickness <= b.max.x && b.min.y <= box.max.y + thickness &&
          box.min.y - thickness <= b.max.y) {
        expected.push_back(segments[s]);
      }
    }
    ASSERT_EQ(c.segments, expected);
    first += own;
  }
  // The runs add up to the whole stroke, so no segment is skipped or owned twice.
  EXPECT_EQ(first, segments.size());
}

}  // namespace
}  // namespace varkel_plugin_pen_element::sdf_stroke
