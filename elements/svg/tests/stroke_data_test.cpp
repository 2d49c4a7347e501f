// What the icon renderer builds for an atlas on the CPU: its records, the glyph grids and
// the device limits it must fit.
#include <varkel_plugin_svg/renderers/stroke_data.hpp>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>

#include "icon_fixture.hpp"

namespace varkel_plugin_svg::renderers::stroke {
namespace {

using testing::AtlasBuilder;
using testing::rgba;

// A texture dimension of 8192 and a storage binding of 2^27 bytes, far more than these small
// atlases need, so a refusal under these limits has another cause.
constexpr StrokeLimits kRoomy{8192, 1u << 27};

TEST(StrokeData, RecordsPerPath) {
  AtlasBuilder b;
  const auto sq = b.square(0.5f, 0.5f, 0.25f);
  const std::uint32_t g = b.gradient(0, {1, 0, 0, 1, 0, 0}, rgba(255, 0, 0), rgba(0, 0, 255));
  // All four paths share the square's curve range, so only colour, width and gradient decide which
  // of them survive.
  b.glyph("mixed", {
                       b.stroke(sq, rgba(0, 0, 0), 0.1f),                       // no fill: stroke only
                       {sq[0], sq[1], 1, rgba(9, 9, 9), rgba(0, 0, 0), 0.0f, 0, 0},  // width 0: fill only
                       b.fill(sq, rgba(0, 0, 0, 0), 0, g),                      // gradient with alpha 0
                       {sq[0], sq[1], 0, 0, rgba(1, 2, 3, 0), 0.5f, 0, 0},       // nothing visible
                   });
  const auto data = build_atlas_data(b.atlas, "/a", false, kRoomy);
  ASSERT_TRUE(data);
  // The fourth path has a stroke width but alpha 0 and no fill, so it is dropped, and the glyph's
  // count below is 3 and not 4.
  ASSERT_EQ(data->paths.size(), 3u);
  EXPECT_EQ(data->paths[0].stroke_width, 0.1f);
  EXPECT_EQ(data->paths[0].color, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(data->paths[1].stroke_width, 0.0f);
  EXPECT_EQ(data->paths[1].fill_rule, 1u);
  EXPECT_EQ(data->paths[2].gradient_id, 1u);
  EXPECT_EQ(data->paths[2].color, (std::array<float, 4>{1, 1, 1, 1}));  // white under a gradient
  EXPECT_EQ(data->glyphs, (std::vector<GlyphGpu>{{0, 3, 0, 0}}));
  ASSERT_EQ(data->gradients.size(), kGradientStride);
  EXPECT_EQ(data->gradients[5], (std::array<float, 4>{1, 0, 0, 1}));
  // No glyph has a grid yet; until build_glyph_grids runs, the grid holds only the shared empty
  // header.
  EXPECT_EQ(data->grid.size(), kGridHeader);
  // Four segments of three points each. The curves are stored once, however many paths refer to
  // them.
  EXPECT_EQ(data->points.size(), 12u);
}

TEST(StrokeData, RangesPastThePathsKeepWhatExists) {
  AtlasBuilder b;
  const auto sq = b.square(0.5f, 0.5f, 0.25f);
  b.glyph("a", {b.fill(sq, rgba(0, 0, 0))});
  b.atlas.glyph_path_ranges = {0, 5};  // five paths claimed, one exists
  b.glyph("b", {});
  b.atlas.glyph_path_ranges.resize(2);  // the second glyph has no range at all
  const auto data = build_atlas_data(b.atlas, "/a", false, kRoomy);
  ASSERT_TRUE(data);
  // The first count is cut from 5 to the one path that exists. The glyph without a range becomes
  // an empty one that starts after the last path.
  EXPECT_EQ(data->glyphs, (std::vector<GlyphGpu>{{0, 1, 0, 0}, {1, 0, 0, 0}}));
  // An atlas without gradients still gets one zero entry, so the list is never empty.
  EXPECT_EQ(data->gradients, (std::vector<std::array<float, 4>>{{0, 0, 0, 0}}));
}

TEST(StrokeData, SkipsWhatCannotBeDrawnOrDoesNotFit) {
  AtlasBuilder b;
  const auto sq = b.square(0.5f, 0.5f, 0.25f);
  b.glyph("a", {b.fill(sq, rgba(0, 0, 0))});

  varkel_base::testing::CapturedLog log("varkel_plugin_svg::renderers::stroke", spdlog::level::warn);
  // The flag selects the limit that applies: true tests the texture dimension, false the storage
  // binding size.
  EXPECT_FALSE(build_atlas_data(b.atlas, "/tex", true, {1024, 1u << 27}));
  // The largest buffer decides. The empty grid header takes 64 * 64 cells * 2 words * 4 bytes =
  // 32768 bytes, well over 1000, while the curves need only 4 segments * 3 points * 8 bytes = 96.
  EXPECT_FALSE(build_atlas_data(b.atlas, "/storage", false, {8192, 1000}));
  AtlasBuilder invisible;
  // The only path has alpha 0, so nothing is left to draw. This refusal logs just the general skip
  // line, with no line about a limit.
  invisible.glyph("x", {invisible.fill(invisible.square(0.5f, 0.5f, 0.2f), rgba(0, 0, 0, 0))});
  EXPECT_FALSE(build_atlas_data(invisible.atlas, "/empty", false, kRoomy));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[SVG Stroke] atlas geometry exceeds the WebGL2 max texture dimension (1024); skipping (its "
                "icons/emoji will not render in compatibility mode). 1 glyphs.",
                "[SVG Stroke] stroke GPU build skipped for atlas /tex",
                "[SVG Stroke] atlas needs a 32768-byte storage binding exceeding device limit 1000; skipping (its "
                "icons/emoji will not render). 1 glyphs, byte sizes: grid=32768, curves=96, paths=48, glyphs=16, "
                "gradients=16",
                "[SVG Stroke] stroke GPU build skipped for atlas /storage",
                "[SVG Stroke] stroke GPU build skipped for atlas /empty",
            }));
}

// Reads a cell's list of paths. A glyph's block opens with a start and count pair for each cell,
// row by row, and the start is relative to the block, so grid_offset must be added to both ends.
std::vector<std::uint32_t> cell(const StrokeAtlasData& data, std::uint32_t glyph, std::uint32_t row,
                                std::uint32_t column) {
  const auto offset = static_cast<std::uint32_t>(data.glyphs[glyph].grid_offset);
  const std::uint32_t index = row * kGridSize + column;
  const std::uint32_t start = data.grid[offset + 2 * index];
  const std::uint32_t count = data.grid[offset + 2 * index + 1];
  return {data.grid.begin() + offset + start, data.grid.begin() + offset + start + count};
}

TEST(StrokeData, GridMarksEdgesAndSetsInsideBits) {
  AtlasBuilder b;
  // An even-odd ring (outer 0.1..0.9, hole 0.3..0.7) with a stroked diagonal over it.
  const auto outer = b.square(0.5f, 0.5f, 0.4f);
  // The hole must be made right after the outer square, since join() only adds the counts and
  // assumes adjacent ranges. Both squares run counter-clockwise, so the hole is empty only under
  // the even-odd rule.
  const auto ring = AtlasBuilder::join(outer, b.square(0.5f, 0.5f, 0.2f));
  const auto line = b.curve({0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f});
  b.glyph("ring", {b.fill(ring, rgba(0, 0, 0), 1), b.stroke(line, rgba(255, 0, 0), 0.02f)});
  b.glyph("other", {b.fill(outer, rgba(0, 0, 0))});
  auto data = build_atlas_data(b.atlas, "/a", false, kRoomy);
  ASSERT_TRUE(data);
  const std::uint32_t wanted[] = {0, 0, 7};  // out of range and repeated glyphs are ignored
  ASSERT_TRUE(build_glyph_grids(*data, wanted, false, kRoomy));
  EXPECT_EQ(data->grid_built, (std::vector<bool>{true, false}));
  EXPECT_EQ(data->glyphs[0].grid_offset, static_cast<std::int32_t>(kGridHeader));
  EXPECT_EQ(data->glyphs[1].grid_offset, 0);  // the empty header

  // Cells are 1/64 wide. Row 12 lies near y = 0.2, between the outer edge at 0.1 and the hole at
  // 0.3, so no curve crosses the cell and path 0 is listed with its inside bit alone.
  EXPECT_EQ(cell(*data, 0, 12, 32), (std::vector<std::uint32_t>{0 | kInsideBit}));  // inside the ring
  // Around (0.63, 0.38) both squares enclose the cell. That makes a winding of 2, which is even,
  // so path 0 is not listed at all.
  EXPECT_EQ(cell(*data, 0, 24, 40), (std::vector<std::uint32_t>{}));               // in the hole
  EXPECT_EQ(cell(*data, 0, 32, 32), (std::vector<std::uint32_t>{1}));              // the diagonal
  // Column 19 covers x from 0.297 to 0.3125 and so contains the hole's edge at 0.3. A path with an
  // edge in the cell is listed without the inside bit.
  EXPECT_EQ(cell(*data, 0, 32, 19), (std::vector<std::uint32_t>{0}));              // the hole's edge
  EXPECT_EQ(cell(*data, 0, 2, 60), (std::vector<std::uint32_t>{}));                // outside
  EXPECT_EQ(cell(*data, 1, 32, 32), (std::vector<std::uint32_t>{}));               // not binned

  // Built once: asking again changes nothing; a grid past the device keeps the old lists.
  EXPECT_FALSE(build_glyph_grids(*data, wanted, false, kRoomy));
  const auto grid = data->grid;
  varkel_base::testing::CapturedLog log("varkel_plugin_svg::renderers::stroke", spdlog::level::warn);
  const std::uint32_t second[] = {1};
  EXPECT_FALSE(build_glyph_grids(*data, second, true, {1, 1}));
  EXPECT_EQ(data->grid, grid);
  // The glyph is marked as built although its grid was refused, so later requests do not try it
  // again.
  EXPECT_TRUE(data->grid_built[1]);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[SVG Stroke] lazy grid exceeds WebGL2 texture dim (1); skipping update"}));
}

TEST(StrokeData, SegmentWindingCountsUpwardAndDownwardCrossings) {
  const std::array<float, 2> p{0.0f, 0.0f};
  // The ray runs from p towards positive x: an upward crossing counts +1 and a downward one -1.
  EXPECT_EQ(segment_winding(p, {1, -1}, {1, 1}), 1);
  EXPECT_EQ(segment_winding(p, {1, 1}, {1, -1}), -1);
  EXPECT_EQ(segment_winding(p, {-1, -1}, {-1, 1}), 0);  // behind the ray
  // The segment lies wholly above the ray, with y from 1 to 2, and never crosses it.
  EXPECT_EQ(segment_winding(p, {1, 1}, {1, 2}), 0);
}

TEST(StrokeData, InstanceBufferGrowth) {
  // The arguments are capacity, used and added. When used + added exceeds the capacity, the new
  // one is twice that sum: 300 gives 600 and 257 gives 514. An exact fit of 200 + 56 = 256 needs
  // no growth.
  EXPECT_EQ(grown_capacity(256, 0, 300), 600u);
  EXPECT_EQ(grown_capacity(256, 200, 56), std::nullopt);
  EXPECT_EQ(grown_capacity(256, 200, 57), 514u);
  EXPECT_EQ(grown_capacity(256, 0, 1), std::nullopt);
}

}  // namespace
}  // namespace varkel_plugin_svg::renderers::stroke
