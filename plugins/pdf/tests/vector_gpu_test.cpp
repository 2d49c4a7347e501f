// Glyphs drawn by the coverage pass on both back ends into an offscreen target, measured by
// their coverage (white on transparent: the alpha channel is the coverage).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>

#include "vector_draw.hpp"

namespace {

using namespace varkel_plugin_pdf;
using namespace varkel_plugin_pdf::renderer::vector;
using pdf_test::Drawn;
using varkel_renderer::gpu::Backend;

// As the page parser stores a straight segment: the control point on the end.
document::Curve line(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, x1, y1}; }

document::DocGlyph rectangle(float w, float h) {
  std::vector<document::Curve> edges{line(0, 0, w, 0), line(w, 0, w, h), line(w, h, 0, h), line(0, h, 0, 0)};
  return {std::make_shared<const document::CurveSet>(document::CurveSet{std::move(edges), {0, 0, w, h}})};
}

document::DocInstance placed(std::uint32_t glyph, document::Affine32 affine) {
  document::DocInstance instance;
  instance.color = {1, 1, 1};
  instance.affine = affine;
  instance.glyph = glyph;
  return instance;
}

Drawn draw(Backend back_end, const document::SvgDocument& page) {
  return pdf_test::draw_page(page, {.back_end = back_end});
}

class PdfVectorGpu : public ::testing::TestWithParam<Backend> {};

TEST_P(PdfVectorGpu, LargeGlyphIsFullInsideAndEmptyOutside) {
  document::SvgDocument page;
  page.glyphs = {rectangle(40, 40)};
  page.instances = {placed(0, {1, 0, 0, 1, 12, 12})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  EXPECT_FLOAT_EQ(drawn.alpha(32, 32), 1.0F);  // a cell without curves inside
  EXPECT_FLOAT_EQ(drawn.alpha(14, 30), 1.0F);  // near an edge, inside
  EXPECT_FLOAT_EQ(drawn.alpha(9, 30), 0.0F);    // in the quad's margin
  EXPECT_FLOAT_EQ(drawn.alpha(30, 55), 0.0F);
  // The edge at x = 12 lies between pixel centres 11.5 and 12.5: one pixel's worth between them.
  EXPECT_NEAR(drawn.alpha(11, 30) + drawn.alpha(12, 30), 1.0F, 0.1F);
  EXPECT_NEAR(drawn.total(), 1600.0F, 1600.0F * 0.01F);
}

TEST_P(PdfVectorGpu, TinyGlyphKeepsItsCoverage) {
  // 2.5 × 2.5 pixels, off the pixel grid.
  document::SvgDocument page;
  page.glyphs = {rectangle(25, 25)};
  page.instances = {placed(0, {0.1F, 0, 0, 0.1F, 20.3F, 20.6F})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  EXPECT_NEAR(drawn.total(), 6.25F, 6.25F * 0.1F);
  // In place: nothing beyond two pixels of the glyph.
  EXPECT_FLOAT_EQ(drawn.alpha(17, 21), 0.0F);
  EXPECT_FLOAT_EQ(drawn.alpha(21, 26), 0.0F);
}

TEST_P(PdfVectorGpu, ThinRuleIsAtLeastThreeQuartersOfAPixel) {
  // 30 × 0.2 pixels: a flat glyph.
  document::SvgDocument page;
  page.glyphs = {rectangle(300, 2)};
  page.instances = {placed(0, {0.1F, 0, 0, 0.1F, 10, 30.4F})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  // Its middle row samples cells without curves inside the outline: fully covered; the rows
  // beside it take the window's spread. Nothing reaches further.
  for (const std::uint32_t x : {15U, 25U, 35U}) {
    float column = 0;
    for (std::uint32_t y = 25; y < 36; ++y) column += drawn.alpha(x, y);
    EXPECT_GE(column, 0.75F) << x;
    EXPECT_FLOAT_EQ(drawn.alpha(x, 27), 0.0F);
    EXPECT_FLOAT_EQ(drawn.alpha(x, 33), 0.0F);
  }
}

TEST_P(PdfVectorGpu, GlyphsPastTheFirstTableRowDraw) {
  // 3,000 distinct outlines: with data textures their tables wrap to a second row of texels.
  document::SvgDocument page;
  for (int i = 0; i < 3000; ++i) page.glyphs.push_back(rectangle(40.0F + static_cast<float>(i) / 1024.0F, 40.0F));
  page.instances = {placed(2999, {0.5F, 0, 0, 0.5F, 4, 4}), placed(2048, {0.5F, 0, 0, 0.5F, 36, 36})};
  const Drawn drawn = draw(GetParam(), page);
  ASSERT_TRUE(drawn.drew);
  EXPECT_FLOAT_EQ(drawn.alpha(14, 14), 1.0F);
  EXPECT_FLOAT_EQ(drawn.alpha(46, 46), 1.0F);
  EXPECT_FLOAT_EQ(drawn.alpha(30, 14), 0.0F);
  EXPECT_NEAR(drawn.total(), 849.3F, 849.3F * 0.02F);
}

TEST_P(PdfVectorGpu, PageWithoutInstancesIssuesNoDraw) {
  document::SvgDocument page;
  page.glyphs = {rectangle(40, 40)};
  const Drawn drawn = draw(GetParam(), page);
  EXPECT_FALSE(drawn.drew);
  EXPECT_FLOAT_EQ(drawn.total(), 0.0F);
  // Not even a glyph: one empty glyph in the atlas.
  EXPECT_FALSE(draw(GetParam(), {}).drew);
}

// The text fixture's first line ("Page documents draw text", Roboto's outlines at 40 px per
// em, its baseline at (40, 80)) redrawn at another size with its baseline at (4, 0.8 em + 4),
// dark on white.
document::SvgDocument first_line_at(float pixels_per_em) {
  std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / "text.svg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto page = document::parse_svg_document(text.str());
  EXPECT_TRUE(page.has_value());
  if (!page) return {};
  const float k = pixels_per_em / 40.0F;
  std::vector<document::DocInstance> line;
  for (document::DocInstance instance : page->instances) {
    if (instance.affine[5] != 80.0F) continue;
    for (std::size_t i = 0; i < 4; ++i) instance.affine[i] *= k;
    instance.affine[4] = 4.0F + (instance.affine[4] - 40.0F) * k;
    instance.affine[5] = 4.0F + 0.8F * pixels_per_em;
    line.push_back(instance);
  }
  page->instances = std::move(line);
  return *page;
}

TEST_P(PdfVectorGpu, TextLineAtThreeSizesMatchesItsReferences) {
  const char* back_end = GetParam() == Backend::WebGPU ? "storage" : "textures";
  for (const auto& [size, width, height] : {std::tuple{8.0F, 112U, 16U}, std::tuple{16.0F, 216U, 24U},
                                            std::tuple{64.0F, 848U, 80U}}) {
    const document::SvgDocument page = first_line_at(size);
    ASSERT_EQ(page.instances.size(), 21U);
    const Drawn drawn = pdf_test::draw_page(page, {.back_end = GetParam(),
                                                   .width = width,
                                                   .height = height,
                                                   .format = WGPUTextureFormat_RGBA8Unorm,
                                                   .clear = {1, 1, 1, 1}});
    ASSERT_TRUE(drawn.drew);
    auto image = varkel_gpu::harness::to_rgba(drawn.image);
    ASSERT_TRUE(image);
    // Both back ends read the same tables: one reference per size.
    const auto name = "pdf_text_" + std::to_string(static_cast<int>(size)) + "px.png";
    EXPECT_TRUE(varkel_gpu::harness::matches_reference(
        *image, varkel_base::testing::source_path("plugins/pdf/tests/references") / name))
        << back_end;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfVectorGpu, ::testing::Values(Backend::WebGPU, Backend::WebGL2));

}  // namespace
