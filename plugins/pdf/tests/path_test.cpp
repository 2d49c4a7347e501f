#include <gtest/gtest.h>

#include <string>

#include <varkel_plugin_pdf/document/path.hpp>

namespace {

using namespace varkel_plugin_pdf::document;
using path::Seg;
using path::Vec2;

// Twice the signed area enclosed by a loop of straight curves.
double signed_area2(const std::vector<Curve>& curves, std::size_t first, std::size_t count) {
  double sum = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    sum += double{curves[i][0]} * curves[i][5] - double{curves[i][4]} * curves[i][1];
  }
  return sum;
}

// The loops of consecutive straight curves, each as (first, count).
std::vector<std::pair<std::size_t, std::size_t>> loops(const std::vector<Curve>& curves) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t first = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (curves[i][4] == curves[first][0] && curves[i][5] == curves[first][1]) {
      out.emplace_back(first, i - first + 1);
      first = i + 1;
    }
  }
  return out;
}

TEST(PdfPath, SegmentsOfCommandsAndRepeatedPairs) {
  const std::vector<Seg> square{{Seg::Kind::Move, {Vec2{0, 0}}},
                                {Seg::Kind::Line, {Vec2{10, 0}}},
                                {Seg::Kind::Line, {Vec2{10, 10}}},
                                {Seg::Kind::Line, {Vec2{0, 10}}},
                                {Seg::Kind::Close, {}}};
  EXPECT_EQ(path::parse_segments("m 0 0 h 10 v 10 h -10 z"), square);
  EXPECT_EQ(path::parse_segments("M0,0 10,0 10,10 0,10Z"), square);
  // An arc is its chord; B is no command and ends the reading.
  EXPECT_EQ(path::parse_segments("M0 0 A5 5 0 0 1 10 0 B 3 3 L 4 4"),
            (std::vector<Seg>{{Seg::Kind::Move, {Vec2{0, 0}}}, {Seg::Kind::Line, {Vec2{10, 0}}}}));
  // 0.5.5 is two numbers; a number before any command reads nothing.
  EXPECT_EQ(path::parse_segments("M0.5.5"), (std::vector<Seg>{{Seg::Kind::Move, {Vec2{0.5F, 0.5F}}}}));
  EXPECT_TRUE(path::parse_segments("10 10 L 5 5").empty());
  // S mirrors the previous cubic's second control point; T the previous quadratic's control.
  const auto s = path::parse_segments("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
  ASSERT_EQ(s.size(), 3U);
  EXPECT_EQ(s[2].p[0], (Vec2{10, -10}));
  const auto t = path::parse_segments("M0 0 Q5 10 10 0 T20 0");
  ASSERT_EQ(t.size(), 3U);
  EXPECT_EQ(t[2].p[0], (Vec2{15, -10}));
  // A number after Z has nothing to repeat.
  EXPECT_EQ(path::parse_segments("M0 0 L1 1 Z 5 5").size(), 3U);
}

TEST(PdfPath, QuadCurvesCloseEverySubpath) {
  for (const char* d : {"M0 0 L10 0 L10 10", "M0 0 L10 0 L10 10 Z"}) {
    SCOPED_TRACE(d);
    const auto set = path::path_to_quad_curves(d);
    ASSERT_TRUE(set.has_value());
    ASSERT_EQ(set->curves.size(), 3U);
    EXPECT_EQ(set->curves[2], (Curve{10, 10, 0, 0, 0, 0}));
    EXPECT_EQ(set->bounds, (Bounds{0, 0, 10, 10}));
  }
  EXPECT_EQ(path::path_to_quad_curves("M5 5"), std::nullopt);
  EXPECT_EQ(path::path_to_quad_curves("nonsense"), std::nullopt);
}

TEST(PdfPath, CubicsBecomeFewQuadratics) {
  std::vector<Curve> straight;
  path::cubic_to_quads_rec({Vec2{0, 0}, Vec2{1, 0}, Vec2{2, 0}, Vec2{3, 0}}, straight, 0);
  EXPECT_EQ(straight.size(), 1U);
  std::vector<Curve> bent;
  path::cubic_to_quads_rec({Vec2{0, 0}, Vec2{0, 100}, Vec2{100, 100}, Vec2{100, 0}}, bent, 0);
  EXPECT_GT(bent.size(), 1U);
  EXPECT_LE(bent.size(), 32U);
  EXPECT_EQ(bent.front()[0], 0);
  EXPECT_EQ(bent.back()[4], 100);
}

TEST(PdfPath, ClipQuadCountsCoincidingPointsOnce) {
  const auto quad = path::path_quad("M0 0 L0.00001 0 L10 0 L10 10 L0 10 Z", {2, 0, 0, 2, 1, 1});
  ASSERT_TRUE(quad.has_value());
  EXPECT_EQ(quad->points[1], (std::array<float, 2>{21, 1}));
  EXPECT_EQ(quad->points[3], (std::array<float, 2>{1, 21}));
  EXPECT_EQ(path::path_quad("M0 0 L10 0 L10 10", {}), std::nullopt);
}

TEST(PdfPath, FillAreaFollowsTheRule) {
  // A 10-square with a same-direction 6-square inside.
  const auto nested = path::build_tess_path(path::parse_segments("M0 0H10V10H0Z M2 2H8V8H2Z"));
  EXPECT_NEAR(path::fill_area(nested, path::FillRule::NonZero), 100, 1e-3);
  EXPECT_NEAR(path::fill_area(nested, path::FillRule::EvenOdd), 64, 1e-3);
}

TEST(PdfPath, GlyphOutlinesMergeOverlapsOnly) {
  // Two overlapping squares drawn the same way: one contour covering 175.
  const auto merged = path::path_to_glyph_curves("M0 0H10V10H0Z M5 5H15V15H5Z");
  ASSERT_NE(merged, nullptr);
  const auto merged_loops = loops(merged->curves);
  ASSERT_EQ(merged_loops.size(), 1U);
  EXPECT_NEAR(std::abs(signed_area2(merged->curves, 0, merged->curves.size())) / 2, 175, 1e-3);
  EXPECT_EQ(merged->bounds, (Bounds{0, 0, 15, 15}));
  // Two squares apart keep their own curves.
  const char* apart = "M0 0H10V10H0Z M20 0H30V10H20Z";
  const auto separate = path::path_to_glyph_curves(apart);
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->curves, path::path_to_quad_curves(apart)->curves);
  // Overlapping squares around an opposite hole: the merged hole runs against its outline,
  // which the glyph pass's nonzero count needs.
  const auto holed = path::path_to_glyph_curves("M0 0H10V10H0Z M5 0H15V10H5Z M1 2V8H3V2Z");
  ASSERT_NE(holed, nullptr);
  const auto holed_loops = loops(holed->curves);
  ASSERT_EQ(holed_loops.size(), 2U);
  const double a0 = signed_area2(holed->curves, holed_loops[0].first, holed_loops[0].second);
  const double a1 = signed_area2(holed->curves, holed_loops[1].first, holed_loops[1].second);
  EXPECT_LT(a0 * a1, 0);
  EXPECT_NEAR(std::abs(a0 + a1) / 2, 150 - 12, 1e-3);
}

TEST(PdfPath, GlyphCacheSharesAndEvictsOldestFirst) {
  const auto text = [](int i) { return "M0 0H" + std::to_string(i + 1) + "V7H0Z"; };
  const auto first = path::path_to_glyph_curves(text(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(path::path_to_glyph_curves(text(0)), first);  // a hit shares the outline
  for (int i = 1; i < 1024; ++i) (void)path::path_to_glyph_curves(text(i));
  EXPECT_EQ(path::path_to_glyph_curves(text(0)), first);  // 1,024 entries: still there
  (void)path::path_to_glyph_curves(text(1024));
  const auto again = path::path_to_glyph_curves(text(0));
  EXPECT_NE(again, first);  // evicted by the 1,025th, though used since
  EXPECT_EQ(again->curves, first->curves);
  EXPECT_EQ(path::path_to_glyph_curves("no outline"), nullptr);
}

}  // namespace
