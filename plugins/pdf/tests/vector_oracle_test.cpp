// The coverage pass, and whole pages with every pass, against librsvg on the fixture pages:
// glyph uses without x or y, outlines filled nonzero, black on white. Both blend in the target's stored values (no
// sRGB target), the text is large enough that no glyph needs the thin-rule minimum or the
// raster enlargement, and edge darkening moves coverage by at most 0.02.
#include <gtest/gtest.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fstream>
#include <sstream>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>

#include "raster.hpp"
#include "page_draw.hpp"
#include "vector_draw.hpp"

namespace {

constexpr int kWidth = 612;
constexpr int kHeight = 792;

pdf_test::Raster reference(const std::string& svg) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  EXPECT_NE(handle, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const RsvgRectangle viewport{0, 0, kWidth, kHeight};
  EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
  cairo_surface_flush(surface);
  pdf_test::Raster raster{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* px = data + y * stride + x * 4;  // B, G, R, A in memory, opaque
      for (int c = 0; c < 3; ++c) raster.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = px[2 - c];
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return raster;
}

pdf_test::Raster raster_of(const varkel_gpu::TexelImage& image) {
  pdf_test::Raster raster{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto texel = image.texel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      for (int c = 0; c < 3; ++c) raster.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = texel[c];
    }
  }
  return raster;
}

class PdfVectorOracle : public testing::TestWithParam<varkel_renderer::gpu::Backend> {};

TEST_P(PdfVectorOracle, TextPageDrawsAsTheReference) {
  std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / "text.svg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string svg = text.str();
  auto page = varkel_plugin_pdf::document::parse_svg_document(svg);
  ASSERT_TRUE(page.has_value());
  ASSERT_FALSE(page->instances.empty());
  page->mesh_vertices.clear();  // only the text is this pass's
  const auto drawn = pdf_test::draw_page(*page, {.back_end = GetParam(),
                                                 .width = kWidth,
                                                 .height = kHeight,
                                                 .format = WGPUTextureFormat_RGBA8Unorm,
                                                 .clear = {1, 1, 1, 1}});
  ASSERT_TRUE(drawn.drew);
  const pdf_test::Raster ours = raster_of(drawn.image);
  // Upright: the first glyph, a 40 px "P" on the baseline at y 80, has its bowl at the top
  // right and little ink at the bottom right. Both rasters agree on a page drawn upside down.
  const auto ink = [&](int x0, int y0, int x1, int y1) {
    int sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) sum += 255 - ours.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
    }
    return sum;
  };
  EXPECT_GT(ink(50, 53, 62, 65), 3 * ink(50, 69, 62, 80));
  // Above its top-left corner, in the quad's margin: only the edge's own spread.
  EXPECT_LT(ink(38, 43, 43, 50), 4 * 255);
  const pdf_test::Raster theirs = reference(svg);
  const auto difference = pdf_test::compare(ours, theirs, 48);
  EXPECT_LE(difference.mean, 2.0);
  EXPECT_LE(difference.share_over, 0.01);
  // Two pixels or more from every edge (librsvg paints the whole 5 × 5 neighbourhood one
  // value) the pass agrees exactly: no stray coverage from a crossing found wrongly.
  const auto value = [&](const pdf_test::Raster& r, int x, int y) {
    return static_cast<int>(r.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3]);
  };
  int stray = 0;
  for (int y = 2; y < kHeight - 2; ++y) {
    for (int x = 2; x < kWidth - 2; ++x) {
      bool flat = true;
      for (int dy = -2; dy <= 2 && flat; ++dy) {
        for (int dx = -2; dx <= 2 && flat; ++dx) flat = value(theirs, x + dx, y + dy) == value(theirs, x, y);
      }
      if (flat && std::abs(value(ours, x, y) - value(theirs, x, y)) > 2) {
        if (++stray <= 5) ADD_FAILURE() << "stray coverage at (" << x << ", " << y << "): " << value(ours, x, y);
      }
    }
  }
  EXPECT_EQ(stray, 0);
}

// Whole pages, every pass, where the passes and librsvg agree: no hairline under 0.6 pixel
// half-width, no mask.
TEST_P(PdfVectorOracle, FixturePagesDrawAsTheReference) {
  for (const char* name : {"text.svg", "strokes.svg", "image.svg"}) {
    std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    const auto page = varkel_plugin_pdf::document::parse_svg_document(svg);
    ASSERT_TRUE(page.has_value()) << name;
    const auto drawn = pdf_test::draw_page_layers(*page, {.back_end = GetParam(), .width = kWidth, .height = kHeight});
    const auto difference = pdf_test::compare(raster_of(drawn.image), reference(svg), 64);
    EXPECT_LE(difference.mean, 4.0) << name;
    EXPECT_LE(difference.share_over, 0.02) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PdfVectorOracle,
                         testing::Values(varkel_renderer::gpu::Backend::WebGPU, varkel_renderer::gpu::Backend::WebGL2));

}  // namespace
