// The glyph atlas's tables as the coverage shader reads them, built without a GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <thread>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>

#include <varkel_plugin_pdf/document/parse_error.hpp>
#include <varkel_plugin_pdf/renderer/vector_atlas.hpp>
#include <varkel_plugin_pdf/renderer/vector_grid.hpp>

namespace {

using namespace varkel_plugin_pdf;
using namespace varkel_plugin_pdf::renderer;
using document::Curve;
using vector_grid::GlyphGrid;
using vector_grid::Texel;

constexpr std::uint32_t kLargeTexture = 8192;

// A straight curve with its control point halfway, so that reversing it traces the same points.
Curve line(float x0, float y0, float x1, float y1) { return {x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, x1, y1}; }

// The box (0, 0)–(10, 10) traced along its edges.
std::vector<Curve> square(bool clockwise_on_screen) {
  std::vector<Curve> edges{line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)};
  if (!clockwise_on_screen) {
    std::vector<Curve> reversed;
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) reversed.push_back(line((*it)[4], (*it)[5], (*it)[0], (*it)[1]));
    return reversed;
  }
  return edges;
}

constexpr document::Bounds kBox{0, 0, 10, 10};

document::DocGlyph glyph_of(std::vector<Curve> curves, document::Bounds bounds) {
  return {std::make_shared<const document::CurveSet>(document::CurveSet{std::move(curves), bounds})};
}

std::size_t cell(std::uint32_t column, std::uint32_t row) { return row * vector_grid::kCellsPerSide + column; }

TEST(PdfGlyphGrid, BothTracingsOfAnOutlineStoreTheSamePoints) {
  // The same edges, listed and traced the other way round: each of its curves is reversed in
  // place, so curve i of one is curve 3 - i of the other.
  const auto a = GlyphGrid::build(square(true), kBox);
  const auto b = GlyphGrid::build(square(false), kBox);
  ASSERT_EQ(b.points.size(), 12U);
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(b.points[3 * i + k], a.points[3 * (3 - i) + k]) << i << k;
  }
  EXPECT_EQ(a.points[0], (vector_grid::Point{0.0F, 1.0F}));
  EXPECT_EQ(a.points[2], (vector_grid::Point{1.0F, 1.0F}));
  for (std::size_t i = 0; i < vector_grid::kCellCount; ++i) EXPECT_EQ(a.grid.cells[i].inside, b.grid.cells[i].inside);
}

TEST(PdfGlyphGrid, SquareAlongItsBoxListsEdgesNearItAndIsInsideFurtherIn) {
  const auto built = GlyphGrid::build(square(true), kBox);
  // Edges in order: y = 0 (the bottom row, v grows downwards), x = 10, y = 10 (the top row), x = 0.
  EXPECT_EQ(built.grid.cells[cell(16, 0)].curves, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(built.grid.cells[cell(16, 1)].curves, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(built.grid.cells[cell(31, 16)].curves, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(built.grid.cells[cell(0, 0)].curves, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(built.grid.cells[cell(31, 31)].curves, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(built.grid.cells[cell(16, 2)].curves.empty());
  EXPECT_TRUE(built.grid.cells[cell(16, 16)].curves.empty());
  EXPECT_TRUE(built.grid.cells[cell(16, 16)].inside);
  const auto packed = built.grid.pack();
  ASSERT_EQ(packed.blocks.size(), 1U);
  EXPECT_EQ(packed.blocks[0][cell(16, 16)], (Texel{0, 0, 0, 1}));
  EXPECT_EQ(packed.blocks[0][cell(16, 0)], (Texel{4, 0, 0, 1}));
  EXPECT_EQ(packed.blocks[0][cell(0, 0)], (Texel{4, 5, 0, 1}));

  // The same square in the upper right quarter of a larger box (page y grows upwards).
  std::vector<Curve> quarter;
  for (const Curve& c : square(true)) quarter.push_back(line(10 + c[0], 10 + c[1], 10 + c[4], 10 + c[5]));
  const auto outer = GlyphGrid::build(quarter, {0, 0, 20, 20});
  EXPECT_FALSE(outer.grid.cells[cell(3, 3)].inside);
  EXPECT_EQ(outer.grid.pack().blocks[0][cell(3, 3)], (Texel{0, 0, 1, 0}));
  EXPECT_TRUE(outer.grid.cells[cell(24, 8)].inside);
  EXPECT_FALSE(outer.grid.cells[cell(24, 24)].inside);
}

// The winding number of the outline around a point, brute force: the angle the curves turn
// through as seen from the point, each curve walked in 64 straight steps. It shares nothing
// with the grid's count of crossings along a row, so that a corner or an arch's top on a row
// of cell centres shows. Also the distance to the steps: a point nearer than the steps'
// largest gap from their curve (about 1e-4 here) cannot be judged.
struct Winding {
  int number = 0;
  double distance = 0;
};

Winding winding_by_angles(std::span<const vector_grid::Point> points, vector_grid::Point at) {
  constexpr int kSteps = 64;
  double turned = 0;
  double nearest = 1e9;
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const auto position = [&](double t) {
      const double s = 1 - t;
      return std::array<double, 2>{s * s * points[i][0] + 2 * t * s * points[i + 1][0] + t * t * points[i + 2][0] - at[0],
                                   s * s * points[i][1] + 2 * t * s * points[i + 1][1] + t * t * points[i + 2][1] - at[1]};
    };
    auto previous = position(0);
    for (int k = 1; k <= kSteps; ++k) {
      const auto next = position(static_cast<double>(k) / kSteps);
      turned += std::atan2(previous[0] * next[1] - previous[1] * next[0], previous[0] * next[0] + previous[1] * next[1]);
      const double dx = next[0] - previous[0], dy = next[1] - previous[1];
      const double along = std::clamp(-(previous[0] * dx + previous[1] * dy) / std::max(dx * dx + dy * dy, 1e-30), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(previous[0] + along * dx, previous[1] + along * dy));
      previous = next;
    }
  }
  return {static_cast<int>(std::lround(turned / (2 * std::numbers::pi))), nearest};
}

// Every cell's inside flag against the winding oracle, except where the centre is too near
// the outline to judge; the number of cells judged.
int expect_inside_flags_wind(std::span<const Curve> curves, const document::Bounds& bounds, const std::string& name) {
  const auto built = GlyphGrid::build(curves, bounds);
  int judged = 0;
  for (std::uint32_t i = 0; i < vector_grid::kCellCount; ++i) {
    const vector_grid::Point centre{(static_cast<float>(i % 32) + 0.5F) / 32, (static_cast<float>(i / 32) + 0.5F) / 32};
    const Winding oracle = winding_by_angles(built.points, centre);
    if (oracle.distance < 1e-3) continue;
    ++judged;
    EXPECT_EQ(built.grid.cells[i].inside, oracle.number != 0) << name << " cell " << i % 32 << ", " << i / 32;
  }
  return judged;
}

TEST(PdfGlyphGrid, InsideFlagsAtCornersAndTopsOnARowOfCentres) {
  // Outlines 32 units square, so that y = 15.5 is exactly the centre line of row 16. Polygons
  // of straight curves; the first point of each is where the row meets the outline.
  const auto polygon = [](std::vector<std::array<float, 2>> points) {
    std::vector<Curve> curves;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto a = points[i];
      const auto b = points[(i + 1) % points.size()];
      curves.push_back(line(a[0], a[1], b[0], b[1]));
    }
    return curves;
  };
  // A notch from below whose tip touches the row: both edges at the tip go down from it.
  const auto notch = polygon({{16, 15.5F}, {0, 0}, {0, 32}, {32, 32}, {32, 0}});
  // A peak from above touching the row from the other side.
  const auto peak = polygon({{16, 15.5F}, {32, 32}, {32, 0}, {0, 0}, {0, 32}});
  // A corner the row passes through: one edge ends on the row, the next goes on past it.
  const auto through = polygon({{8, 15.5F}, {16, 32}, {32, 0}, {0, 0}});
  // An arch of two curves whose shared end is its top, on the row, with a flat tangent.
  const std::vector<Curve> arch{{0, 0, 0, 15.5F, 16, 15.5F}, {16, 15.5F, 32, 15.5F, 32, 0}, line(32, 0, 0, 0)};
  // The same arch with its top inside one curve.
  const std::vector<Curve> dome{{0, 0, 16, 31, 32, 0}, line(32, 0, 0, 0)};
  const document::Bounds box{0, 0, 32, 32};
  for (const auto& [name, curves] : {std::pair{"notch", notch}, std::pair{"peak", peak}, std::pair{"through", through},
                                     std::pair{"arch", arch}, std::pair{"dome", dome}}) {
    for (const bool reversed : {false, true}) {
      std::vector<Curve> traced = curves;
      if (reversed) {
        std::ranges::reverse(traced);
        for (Curve& c : traced) c = {c[4], c[5], c[2], c[3], c[0], c[1]};
      }
      EXPECT_GT(expect_inside_flags_wind(traced, box, name), 900) << name;
    }
  }
}

TEST(PdfGlyphGrid, InsideFlagsAgreeWithTheWindingOfEveryFixtureGlyph) {
  // Roboto's outlines of the text fixture page ('m', 'n' and 'w' among them): straight
  // segments stored with their control point halfway, stems and arches.
  std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / "text.svg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto page = document::parse_svg_document(text.str());
  ASSERT_TRUE(page.has_value());
  ASSERT_GT(page->glyphs.size(), 30U);
  int judged = 0;
  for (std::size_t g = 0; g < page->glyphs.size(); ++g) {
    const document::CurveSet& outline = *page->glyphs[g].outline;
    judged += expect_inside_flags_wind(outline.curves, outline.bounds, "glyph " + std::to_string(g));
  }
  EXPECT_GT(judged, 30000);
}

TEST(PdfGlyphGrid, CrowdedCellKeepsTheThirtyTwoNearest) {
  // 40 short horizontal lines through cell (16, 16), the k-th k/40 of a cell below its centre
  // (the first lies on it), listed farthest first.
  std::vector<Curve> curves;
  for (int k = 39; k >= 0; --k) {
    const float y = 1.0F - (16.5F + static_cast<float>(k) / 40.0F) / 32.0F;
    curves.push_back(line(16.0F / 32, y, 17.0F / 32, y));
  }
  const auto built = GlyphGrid::build(curves, {0, 0, 1, 1});
  const auto& kept = built.grid.cells[cell(16, 16)].curves;
  ASSERT_EQ(kept.size(), 32U);
  // Nearest first: curve index 39 is k = 0.
  for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(kept[j], 39 - j);
  const auto packed = built.grid.pack();
  EXPECT_EQ(packed.blocks.size(), 8U);
  EXPECT_EQ(packed.blocks[7][cell(16, 16)][3], 8 + 2);
}

TEST(PdfGlyphAtlas, GridPlacesAndTextureSize) {
  document::SvgDocument page;
  for (int g = 0; g < 34; ++g) {
    page.glyphs.push_back(glyph_of({line(0, 0, 10, static_cast<float>(g + 1)), line(10, static_cast<float>(g + 1), 0, 0)},
                                   {0, 0, 10, static_cast<float>(g + 1)}));
  }
  const auto tables = vector::build_atlas_tables(page, kLargeTexture);
  EXPECT_EQ(tables.grid_infos[33], (vector::GridInfo{256, 32, 32, 0}));
  page.glyphs.pop_back();
  const auto of_33 = vector::build_atlas_tables(page, kLargeTexture);
  EXPECT_EQ(of_33.grid_width, 8192U);
  EXPECT_EQ(of_33.grid_height, 64U);
  EXPECT_EQ(of_33.grid_texels.size(), 8192U * 64U);
  EXPECT_EQ(tables.glyphs[32], (vector::GlyphRecord{64, 2, 0, 0}));
  // A flat glyph 10 wide and 1 high is a rule.
  EXPECT_EQ(tables.glyphs[0].line_like, 1);
  const document::Affine32 expected{12.0F, 0.0F, 0.0F, -3.6F, -1.0F, 3.3F};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(tables.quads[2][i], expected[i]);
}

TEST(PdfGlyphAtlas, PageWithoutGlyphsHasOneEmptyGlyph) {
  const auto tables = vector::build_atlas_tables({}, kLargeTexture);
  EXPECT_EQ(tables.glyphs, (std::vector<vector::GlyphRecord>{{0, 0, 0, 0}}));
  EXPECT_EQ(tables.curves, (std::vector<vector_grid::Point>(3)));
  EXPECT_EQ(tables.grid_infos.size(), 1U);
  EXPECT_EQ(tables.quads.size(), 1U);
  EXPECT_EQ(tables.grid_width, 256U);
  EXPECT_EQ(tables.grid_height, 32U);
}

// The texture's height and the grid budget each keep the first glyphs; past one row, whole
// rows, so that the texture's bytes stay within the budget.
TEST(PdfGlyphAtlas, TextureLimitAndGridBudgetKeepTheFirstGlyphs) {
  document::SvgDocument page;
  for (int g = 0; g < 70; ++g) page.glyphs.push_back(glyph_of({line(0, 0, 1, static_cast<float>(g))}, {0, 0, 1, 1}));
  const struct {
    std::uint32_t height;
    std::uint64_t regions;
    std::size_t kept;
    std::uint32_t width;
  } cases[] = {{64, 1'000, 64, 8192},         {kLargeTexture, 96, 70, 8192}, {kLargeTexture, 95, 64, 8192},
               {kLargeTexture, 63, 32, 8192}, {kLargeTexture, 10, 10, 2560}, {kLargeTexture, 0, 0, 256}};
  for (const auto& c : cases) {
    const auto tables = vector::build_atlas_tables(page, c.height, c.regions * vector::kGlyphRegionBytes);
    EXPECT_EQ(tables.left_out, 70 - c.kept) << c.regions;
    EXPECT_EQ(tables.glyphs.size(), std::max<std::size_t>(c.kept, 1)) << c.regions;
    EXPECT_EQ(tables.grid_width, c.width) << c.regions;
    if (c.kept > 0) {
      EXPECT_LE(tables.grid_texels.size() * 8, c.regions * vector::kGlyphRegionBytes) << c.regions;
    }
  }
}

TEST(PdfGlyphAtlas, LineLike) {
  EXPECT_EQ(vector::line_like(30, 2), 1);
  EXPECT_EQ(vector::line_like(5, 2), 0);
  EXPECT_EQ(vector::line_like(5, 0), 0);
}

TEST(PdfGlyphGridCache, FirstInFirstOutOverSevenHundredSixtyEightOutlines) {
  // A thread of its own: a fresh cache.
  std::thread([] {
    auto& cache = vector::glyph_grid_cache();
    const auto outline = [](int i) { return std::vector<Curve>{line(0, 0, 1, static_cast<float>(i))}; };
    document::SvgDocument page;
    page.glyphs.push_back(glyph_of(outline(0), {0, 0, 1, 1}));
    (void)vector::build_atlas_tables(page, kLargeTexture);
    for (int i = 1; i < 768; ++i) page.glyphs.push_back(glyph_of(outline(i), {0, 0, 1, 1}));
    // The first outline is used again (a hit) while the rest are inserted.
    (void)vector::build_atlas_tables(page, kLargeTexture);
    EXPECT_EQ(cache.size(), 768U);
    EXPECT_NE(cache.find(vector::outline_key(outline(0))), nullptr);
    page.glyphs = {glyph_of(outline(768), {0, 0, 1, 1})};
    (void)vector::build_atlas_tables(page, kLargeTexture);
    EXPECT_EQ(cache.size(), 768U);
    EXPECT_EQ(cache.find(vector::outline_key(outline(0))), nullptr);
    EXPECT_NE(cache.find(vector::outline_key(outline(1))), nullptr);
  }).join();
}

TEST(PdfGlyphGrid, OutlineAtThePageCurveCapBuilds) {
  // The page's whole curve budget in one outline: binning caps every cell as it goes.
  std::vector<Curve> curves;
  curves.reserve(document::kMaxGlyphCurves);
  for (std::size_t i = 0; i < document::kMaxGlyphCurves; ++i) {
    const float x = static_cast<float>(i % 1000) / 1000.0F;
    const float y = static_cast<float>(i / 1000) / 2000.0F;
    curves.push_back({x, y, x + 0.0005F, y + 0.0002F, x + 0.001F, y});
  }
  const auto built = GlyphGrid::build(curves, {0, 0, 1.001F, 1});
  EXPECT_EQ(built.points.size(), curves.size() * 3);
  for (const auto& c : built.grid.cells) EXPECT_LE(c.curves.size(), vector_grid::kMaxCurvesPerCell);
  // Slots past the 16-bit range saturate.
  const auto packed = built.grid.pack();
  EXPECT_EQ(packed.blocks.size(), 8U);
}

}  // namespace
