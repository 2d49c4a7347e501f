// The cell grid of an ink stroke's segments: the worked cases, the floors that keep it
// bounded, the data-texture rows and the storage growth.
#include <varkel_plugin_pen_element/sdf_grid.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_plugin_pen_element/sdf_stroke.hpp>

namespace varkel_plugin_pen_element::sdf_grid {
namespace {

StrokeInfoUniform info_of(BoundingBox box, float thickness) {
  StrokeInfoUniform info;
  info.bbox_min = box.min;
  info.bbox_max = box.max;
  info.thickness = thickness;
  return info;
}

TEST(SdfGrid, AStraightPenStroke) {
  components::Stroke stroke;
  stroke.points = {{0, 0}, {100, 0}};
  const auto data = sdf_stroke::pen_stroke(stroke, {}, {50, 0});
  ASSERT_EQ(data.segments.size(), 1u);
  EXPECT_FLOAT_EQ(data.segments[0].p1.x, 33);
  EXPECT_FLOAT_EQ(data.segments[0].p2.x, 66);
  EXPECT_EQ(data.info.bbox_min, (Vec2{0, 0}));
  EXPECT_EQ(data.info.bbox_max, (Vec2{100, 0}));
  const auto grid = build(std::span<const PenSegment>(data.segments), data.info);
  ASSERT_TRUE(grid);
  EXPECT_FLOAT_EQ(grid->cell_size, 8);
  EXPECT_FLOAT_EQ(grid->grid_origin.x, -1.8f);
  EXPECT_FLOAT_EQ(grid->grid_origin.y, -1.8f);
  EXPECT_EQ(grid->grid_width, 13u);
  EXPECT_EQ(grid->grid_height, 1u);
  std::vector<std::uint32_t> offsets(14);
  for (std::uint32_t i = 0; i < 14; ++i) offsets[i] = i;
  EXPECT_EQ(grid->cell_offsets, offsets);
  EXPECT_EQ(grid->cell_segments, std::vector<std::uint32_t>(13, 0));
  StrokeInfoUniform info = data.info;
  set_grid_fields(info, *grid);
  EXPECT_EQ(info.grid_width, 13u);
  EXPECT_FLOAT_EQ(info.cell_size, 8);
}

TEST(SdfGrid, FloorsKeepTheGridBounded) {
  struct Case {
    BoundingBox box;
    float thickness;
    float cell;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {{{5, 5}, {5, 5}}, 2, 8, 1, 1},              // zero area: four stroke widths
      {{{5, 5}, {5, 5}}, 0, 0.001f, 1, 1},         // and no thickness
      {{{0, 0}, {100, 0}}, 0, 100.0f / 1024, 1025, 1},  // a line without thickness
  };
  for (const Case& c : cases) {
    const PenSegment s{c.box.min, c.box.min, c.box.max, c.box.max};
    const auto grid = build(std::span(&s, 1), info_of(c.box, c.thickness));
    ASSERT_TRUE(grid);
    EXPECT_FLOAT_EQ(grid->cell_size, c.cell);
    EXPECT_EQ(grid->grid_width, c.width);
    EXPECT_EQ(grid->grid_height, c.height);
    EXPECT_EQ(grid->cell_offsets.size(), std::size_t{c.width} * c.height + 1);
  }
  // A box that is not finite builds nothing.
  const float inf = std::numeric_limits<float>::infinity();
  const PenSegment far{{0, 0}, {0, 0}, {inf, 0}, {inf, 0}};
  EXPECT_EQ(build(std::span(&far, 1), info_of({{0, 0}, {inf, 0}}, 2)).error(), GridError::NotFinite);
  EXPECT_EQ(build(std::span(&far, 1), info_of({{0, 0}, {1, 1}}, std::nanf(""))).error(), GridError::NotFinite);
  const PenSegment wide{{-3e38f, 0}, {-3e38f, 0}, {3e38f, 0}, {3e38f, 0}};
  EXPECT_EQ(build(std::span(&wide, 1), info_of({{-3e38f, 0}, {3e38f, 0}}, 2)).error(), GridError::NotFinite);
}

TEST(SdfGrid, SegmentsOutsideTheGridAreInNoCell) {
  // A stroke box (0,0)-(10,10), thickness 1, and a segment far to its right and one below.
  const PenSegment inside{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  const PenSegment right{{500, 5}, {500, 5}, {510, 5}, {510, 5}};
  const PenSegment below{{5, -500}, {5, -500}, {5, -490}, {5, -490}};
  const PenSegment segments[] = {inside, right, below};
  const auto grid = build(std::span<const PenSegment>(segments), info_of({{0, 0}, {10, 10}}, 1));
  ASSERT_TRUE(grid);
  for (const std::uint32_t s : grid->cell_segments) EXPECT_EQ(s, 0u);
  EXPECT_GT(grid->cell_offsets.back(), 0u);
}

TEST(SdfGrid, ConversionsSaturate) {
  EXPECT_EQ(saturating_u32(std::nanf("")), 0u);
  EXPECT_EQ(saturating_u32(-3), 0u);
  EXPECT_EQ(saturating_u32(2.5f), 2u);
  EXPECT_EQ(saturating_u32(1e20f), 4294967295u);
}

TEST(SdfGrid, TextureRowsAndStorageGrowth) {
  EXPECT_EQ(texture_rows<PenSegment>(0), 1u);
  EXPECT_EQ(texture_rows<PenSegment>(1024), 1u);
  EXPECT_EQ(texture_rows<PenSegment>(1025), 2u);
  EXPECT_EQ(texture_rows<HighlighterSegment>(682), 1u);
  EXPECT_EQ(texture_rows<HighlighterSegment>(683), 2u);
  EXPECT_EQ(pen_capacity(256, 256), 256u);
  EXPECT_EQ(pen_capacity(256, 257), 514u);
  EXPECT_EQ(pen_capacity(0, 3), 256u);
  EXPECT_EQ(highlighter_capacity(64, 64), 64u);
  EXPECT_EQ(highlighter_capacity(64, 65), 128u);
  EXPECT_EQ(highlighter_capacity(0, 1), 1u);
  EXPECT_EQ(highlighter_capacity(0, 3), 4u);
}

TEST(SdfGrid, LongSegmentsAcrossAFineGridStayBounded) {
  // 20,000 segments each crossing a 1,000 x 1,000 box from side to side, 0.1 thick: the even
  // cell (about 22 units) would give each segment 2,000 cells; the grid coarsens instead.
  std::vector<PenSegment> zigzag;
  for (int i = 0; i < 20000; ++i) {
    const float y = static_cast<float>(i % 1000);
    zigzag.push_back({{0, 0}, {333, 1000}, {666, y}, {1000, 1000 - y}});
  }
  const auto grid = build(std::span<const PenSegment>(zigzag), info_of({{0, 0}, {1000, 1000}}, 0.1f));
  ASSERT_TRUE(grid);
  EXPECT_LE(grid->cell_segments.size(), std::size_t{1} << 22);
  // Every segment is still in every cell it crosses: here, all of them.
  EXPECT_EQ(grid->cell_offsets[1] - grid->cell_offsets[0], zigzag.size());
}

}  // namespace
}  // namespace varkel_plugin_pen_element::sdf_grid
