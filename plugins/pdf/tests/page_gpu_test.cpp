// A page's base layer and text layer drawn on both back ends: hairlines widened, images
// confined to their page and their clip, the skeleton's boxes in place of images.
#include <gtest/gtest.h>

#include "page_draw.hpp"

namespace {

using namespace varkel_plugin_pdf;
using varkel_renderer::gpu::Backend;

using Drawn = pdf_test::DrawnPage;

Drawn draw(Backend back_end, const document::SvgDocument& document, bool skeleton = false) {
  return pdf_test::draw_page_layers(document, {.back_end = back_end, .skeleton = skeleton});
}

document::DocImage red_image(std::array<float, 2> at, std::optional<document::ClipQuad> clip) {
  document::DocImage image;
  image.image = {2, 2, std::vector<std::uint8_t>(16, 255)};
  for (std::size_t i = 0; i < 16; i += 4) image.image.pixels[i + 1] = image.image.pixels[i + 2] = 0;
  image.size = {20, 20};
  image.affine = {1, 0, 0, 1, at[0], at[1]};
  image.clip = std::move(clip);
  return image;
}

document::ClipQuad box(float x0, float y0, float x1, float y1) { return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}}; }

class PdfPageGpu : public ::testing::TestWithParam<Backend> {};

TEST_P(PdfPageGpu, HairlinesAreDrawnAtLeastOnePointTwoPixelsWideAtTheirShareOfAlpha) {
  // A rule along y = 20 of half-width 0.3: without widening it covers no pixel centre.
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  const std::array<float, 4> black{0, 0, 0, 1};
  const auto vertex = [&](float x, float oy) { return document::DocMeshVertex{black, {x, 20}, {0, oy}}; };
  page.mesh_vertices = {vertex(4, -0.3F), vertex(36, -0.3F), vertex(36, 0.3F),
                        vertex(4, -0.3F), vertex(36, 0.3F),  vertex(4, 0.3F)};
  page.ops = {{document::PaintOp::Tag::Mesh, 0, 6}};
  const Drawn drawn = draw(GetParam(), page);
  // Black at half alpha over the white background.
  for (const std::uint32_t y : {19U, 20U}) EXPECT_NEAR(drawn.rgba(20, y)[0], 0.5F, 0.02F) << y;
  EXPECT_FLOAT_EQ(drawn.rgba(20, 18)[0], 1.0F);
  EXPECT_FLOAT_EQ(drawn.rgba(20, 21)[0], 1.0F);
}

TEST_P(PdfPageGpu, ImagesStayInsideTheirPageAndTheirClip) {
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  // The first is clipped to a square reaching past the page; the second's clip lies wholly
  // outside it.
  page.images = {red_image({10, 10}, box(20, 20, 60, 60)), red_image({0, 0}, box(45, 45, 60, 60))};
  page.ops = {{document::PaintOp::Tag::Image, 0, 0}, {document::PaintOp::Tag::Image, 1, 0}};
  const Drawn drawn = draw(GetParam(), page);
  EXPECT_EQ(drawn.rgba(25, 25), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(drawn.rgba(15, 15), (std::array<float, 4>{1, 1, 1, 1}));  // clipped away
  EXPECT_EQ(drawn.rgba(5, 5), (std::array<float, 4>{1, 1, 1, 1}));    // the second image
  EXPECT_EQ(drawn.rgba(45, 25)[3], 0.0F);                              // beyond the page
  EXPECT_EQ(drawn.draws, 2U);  // the background and the first image
}

TEST_P(PdfPageGpu, SkeletonDrawsGreyBoxesForImagesAndBarsForText) {
  document::SvgDocument page;
  page.view_box = {0, 0, 40, 40};
  page.images = {red_image({10, 10}, box(20, 20, 60, 60))};
  page.ops = {{document::PaintOp::Tag::Image, 0, 0}};
  auto outline = std::make_shared<const document::CurveSet>(
      document::CurveSet{{{0, 0, 10, 0, 10, 0}, {10, 0, 10, 10, 10, 10}, {10, 10, 0, 10, 0, 10}, {0, 10, 0, 0, 0, 0}},
                         {0, 0, 10, 10}});
  page.glyphs = {{outline}};
  document::DocInstance glyph;
  glyph.color = {0, 0, 1};
  glyph.affine = {0.5F, 0, 0, -0.5F, 4, 40};  // 5 × 5 at (4, 35)
  glyph.glyph = 0;
  page.instances = {glyph};
  const Drawn drawn = draw(GetParam(), page, true);
  // The image's box, clipped like the image: rgba(184, 189, 199, 209) over white.
  const float a = 209.0F / 255.0F;
  EXPECT_NEAR(drawn.rgba(25, 25)[0], (184.0F * a / 255.0F * 255.0F / 255.0F) + (1 - a), 0.02F);
  EXPECT_EQ(drawn.rgba(15, 15), (std::array<float, 4>{1, 1, 1, 1}));
  // A grey bar where the glyph was, not blue.
  const auto bar = drawn.rgba(6, 37);
  EXPECT_LT(bar[0], 0.9F);
  EXPECT_NEAR(bar[0], bar[2], 0.1F);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfPageGpu, ::testing::Values(Backend::WebGPU, Backend::WebGL2));

}  // namespace
