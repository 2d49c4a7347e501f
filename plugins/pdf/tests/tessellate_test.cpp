/*
 * Checks how path text becomes triangles for fills and strokes. Each test gives tessellate_paint a
 * path, a matrix and two paints, one of them switched off so that the vertices come from the other
 * alone. A vertex splits its point into a position and an offset whose sum is the corner, which
 * lets the tests check a centre line apart from its half width. The helpers measure the summed
 * area and tell ordinary fills, with zero offsets, from thin ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varkel_plugin_pdf/document/tessellate.hpp>

namespace {

using namespace varkel_plugin_pdf::document;
using path::FillPaint;
using path::StrokePaint;

const FillPaint kBlack{0, 0, 0, 1, true};
// Differs from kBlack only in its alpha of 0, which is what makes it invisible.
const FillPaint kNoFill{0, 0, 0, 0, true};
const StrokePaint kNoStroke{};

// Adds up unsigned areas, so winding does not matter but overlapping triangles count twice.
double triangle_area(const std::vector<DocMeshVertex>& v) {
  double sum = 0;
  // Adding to i instead of subtracting from the unsigned size keeps an empty list from wrapping
  // round.
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    const auto p = [&](std::size_t k) {
      return std::array<double, 2>{v[k].position[0] + v[k].offset[0], v[k].position[1] + v[k].offset[1]};
    };
    const auto a = p(i), b = p(i + 1), c = p(i + 2);
    sum += std::abs((c[1] - a[1]) * (b[0] - a[0]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return sum;
}

// Also true for an empty list.
bool all_offsets_zero(const std::vector<DocMeshVertex>& v) {
  return std::ranges::all_of(v, [](const DocMeshVertex& x) { return x.offset[0] == 0 && x.offset[1] == 0; });
}

TEST(PdfTessellate, ThinRectanglesKeepTheirCentreLine) {
  for (const char* d : {"M0 0H100V0.5H0Z", "M0 0H100V0.5H0V0Z"}) {
    SCOPED_TRACE(d);
    const auto v = path::tessellate_paint(d, {}, kBlack, kNoStroke);
    ASSERT_EQ(v.size(), 6U);
    for (const auto& x : v) {
      EXPECT_EQ(x.position[1], 0.25F);
      EXPECT_EQ(x.offset[0], 0);
      EXPECT_EQ(std::abs(x.offset[1]), 0.25F);
    }
  }
  // Vertical, and through a matrix that doubles x: the offset doubles with it.
  const auto v = path::tessellate_paint("M10 0H10.5V50H10Z", {2, 0, 0, 1, 0, 0}, kBlack, kNoStroke);
  ASSERT_EQ(v.size(), 6U);
  // The centre 10.25 doubles to 20.5 and the half width 0.25 to 0.5.
  EXPECT_EQ(v[0].position[0], 20.5F);
  EXPECT_EQ(std::abs(v[0].offset[0]), 0.5F);
}

TEST(PdfTessellate, OtherShapesFillNormally) {
  for (const char* d : {"M0 0H100V2H0Z", "M0 0H0V100H0Z", "M0 0H100Q100 0.5 50 0.5H0Z"}) {
    SCOPED_TRACE(d);
    const auto v = path::tessellate_paint(d, {}, kBlack, kNoStroke);
    EXPECT_TRUE(all_offsets_zero(v));
    EXPECT_EQ(v.size() % 3, 0U);
  }
  EXPECT_NEAR(triangle_area(path::tessellate_paint("M0 0H100V2H0Z", {}, kBlack, kNoStroke)), 200, 1e-3);
}

TEST(PdfTessellate, FillIsEvenOddWhateverTheRule) {
  const auto v = path::tessellate_paint("M0 0H10V10H0Z M2 2H8V8H2Z", {}, kBlack, kNoStroke);
  // Both squares run the same way round, so the nonzero rule would give 100; even-odd leaves 100 -
  // 36 = 64.
  EXPECT_NEAR(triangle_area(v), 64, 1e-3);
  EXPECT_EQ(v.front().color, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(PdfTessellate, StrokesCarryCentreAndHalfWidth) {
  const auto line = path::tessellate_paint("M0 0L10 0", {}, kNoFill, {1, 0, 0, 1, 1, true});
  ASSERT_EQ(line.size(), 6U);
  for (const auto& x : line) {
    EXPECT_EQ(x.position[1], 0);  // on the path
    EXPECT_FLOAT_EQ(std::hypot(x.offset[0], x.offset[1]), 0.5F);
    EXPECT_EQ(x.color, (std::array<float, 4>{1, 0, 0, 1}));
  }
  // A closed square of width 2: four 10 × 2 quads, and at each corner a wedge and a miter of
  // area 0.5 each that fill the outer corner square.
  const auto ring = path::tessellate_paint("M0 0H10V10H0Z", {}, kNoFill, {0, 0, 0, 1, 2, true});
  // The sum of 84 exceeds the 80 really covered, because neighbouring quads overlap by 1 inside
  // each corner.
  EXPECT_NEAR(triangle_area(ring), 4 * 20 + 4 * 1, 1e-3);
  // A hairpin turn is beyond the miter limit: bevelled, nothing reaches far out.
  const auto pin = path::tessellate_paint("M0 0L10 0L0 0.1", {}, kNoFill, {0, 0, 0, 1, 1, true});
  // Uncut, the miter would reach about 100 units out.
  for (const auto& x : pin) EXPECT_LT(std::hypot(x.offset[0], x.offset[1]), 2.0F + 1e-4F);
}

TEST(PdfTessellate, NothingForInvisibleOrBrokenPaint) {
  EXPECT_TRUE(path::tessellate_paint("M0 0L10 0", {}, kNoFill, {0, 0, 0, 1, 0, true}).empty());
  EXPECT_TRUE(path::tessellate_paint("M0 0L10 0", {}, kNoFill, {0, 0, 0, 0.001F, 1, true}).empty());
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(path::tessellate_paint("M0 0L10 0", {}, kNoFill, {0, 0, 0, 1, inf, true}).empty());
  // 1e39 does not fit a float, nor do the coordinates that the 1e300 matrix below produces; both
  // drop the whole path.
  EXPECT_TRUE(path::tessellate_paint("M0 0H1e39V10H0Z", {}, kBlack, kNoStroke).empty());
  EXPECT_TRUE(path::tessellate_paint("M0 0H10V10H0Z", {1e300, 0, 0, 1, 0, 0}, kBlack, kNoStroke).empty());
  EXPECT_TRUE(path::tessellate_paint("", {}, kBlack, kNoStroke).empty());
}

}  // namespace
