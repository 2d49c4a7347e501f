// A page's base layer and text layer drawn on both back ends: hairlines widened, images
// confined to their page and their clip, the skeleton's boxes in place of images.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>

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

TEST_P(PdfPageGpu, TextShownFromItsPictureIsTheTextDrawnDirectly) {
  std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / "text.svg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto page = document::parse_svg_document(text.str());
  ASSERT_TRUE(page.has_value());
  // The picture's texels are rounded to 8 bits before they are blended: within one step, and
  // within three through an sRGB target.
  for (const auto& [format, tolerance] : {std::pair{WGPUTextureFormat_RGBA8Unorm, 1}, {WGPUTextureFormat_RGBA8UnormSrgb, 3}}) {
    const pdf_test::PageDrawOptions options{.back_end = GetParam(), .width = 612, .height = 300, .format = format};
    const Drawn direct = pdf_test::draw_page_layers(*page, options);
    auto with_picture = options;
    with_picture.text_picture = true;
    const Drawn shown = pdf_test::draw_page_layers(*page, with_picture);
    EXPECT_EQ(shown.draws, direct.draws);
    int differing = 0, largest = 0;
    for (std::uint32_t y = 0; y < options.height; ++y) {
      for (std::uint32_t x = 0; x < options.width; ++x) {
        for (std::size_t c = 0; c < 4; ++c) {
          const int d = std::abs(static_cast<int>(shown.image.texel(x, y)[c]) - static_cast<int>(direct.image.texel(x, y)[c]));
          largest = std::max(largest, d);
          differing += d > tolerance ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "largest difference " << largest << " in format " << format;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfPageGpu, ::testing::Values(Backend::WebGPU, Backend::WebGL2));

}  // namespace
