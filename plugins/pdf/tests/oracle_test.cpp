// The parser against librsvg on pages where both draw alike: filled shapes with the even-odd
// rule written out, strokes of 2 units or more with default caps and joins, glyph uses
// without x or y, and a clipped untransformed picture.
#include <gtest/gtest.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fstream>
#include <sstream>
#include <string>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>

#include "raster.hpp"

namespace {

constexpr int kWidth = 612;
constexpr int kHeight = 792;

// The bytes are read unchanged. A file that cannot be opened gives an empty string, not an
// exception, and the test then stops where it demands a parsed page.
std::string fixture(const std::string& name) {
  std::ifstream in(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pdf_test::Raster reference(const std::string& svg) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  EXPECT_NE(handle, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // An opaque white ground keeps the alpha full, so cairo's premultiplied colours equal the plain
  // ones and the raster can do without alpha.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const RsvgRectangle viewport{0, 0, kWidth, kHeight};
  EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
  // Cairo may still hold pending drawing, so the flush must come before the pixels are read
  // straight from the surface's memory.
  cairo_surface_flush(surface);
  pdf_test::Raster raster{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The stride is in bytes and may exceed four times the width, so rows are found by it: pixel
      // (2, 1) starts at stride + 8.
      const unsigned char* px = data + y * stride + x * 4;  // B, G, R, A in memory, opaque
      // The raster is R, G, B without padding: channel 0 takes px[2], the red, and channel 2 takes
      // px[0].
      for (int c = 0; c < 3; ++c) raster.rgb[(std::size_t{static_cast<std::size_t>(y)} * kWidth + x) * 3 + c] = px[2 - c];
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return raster;
}

class PdfOracle : public testing::TestWithParam<const char*> {};

TEST_P(PdfOracle, ParsedPageRastersAsTheReference) {
  const std::string svg = fixture(GetParam());
  const auto page = varkel_plugin_pdf::document::parse_svg_document(svg);
  ASSERT_TRUE(page.has_value());
  // A page that parsed to nothing fails here by itself, apart from the raster comparison.
  EXPECT_TRUE(!page->mesh_vertices.empty() || !page->instances.empty() || !page->images.empty());
  const auto ours = pdf_test::rasterise(*page, kWidth, kHeight);
  const auto theirs = reference(svg);
  const auto difference = pdf_test::compare(ours, theirs, 64);
  EXPECT_LE(difference.mean, 4.0) << GetParam();
  EXPECT_LE(difference.share_over, 0.02) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PdfOracle, testing::Values("text.svg", "strokes.svg", "image.svg"));

}  // namespace
