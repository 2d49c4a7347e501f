// Pages come from outside: whatever their size and shape, reading one ends soon with a
// document or a refusal that names the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <varkel_plugin_pdf/document/attributes.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>
#include <varkel_plugin_pdf/document/path.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_utils/image/decode.hpp>

#include "page_fixture.hpp"
#include "png_fixture.hpp"

namespace {

using namespace varkel_plugin_pdf::document;
using pdf_test::page;

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Nesting at any depth reads (what lies below the walk's last level is dropped); only the
// number of elements refuses a page.
TEST(PdfLimits, DeepNestingReadsAndTooManyElementsAreRefused) {
  const std::string square = R"~(<path d="M0 0H10V10H0Z"/>)~";
  const auto deep = parse_svg_document(page(square + repeat("<g>", 999'000) + square + repeat("</g>", 999'000)));
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->mesh_vertices.size(), parse_svg_document(page(square))->mesh_vertices.size());
  const auto wide = parse_svg_document(page(repeat("<g/>", kMaxElements)));
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(message(wide.error()), "page document has more than 1000000 elements");
}

TEST(PdfLimits, ReferenceBombsAreRefusedOrCut) {
  // Ten groups, each using the previous one ten times: 10^9 uses of the innermost, which
  // is a square (refused for its triangles) or nothing (refused for the visits).
  const auto chain = [](std::string_view innermost) {
    std::string text = "<defs><g id=\"l0\">" + std::string(innermost) + "</g>";
    for (int level = 1; level < 10; ++level) {
      text += "<g id=\"l" + std::to_string(level) + "\">" +
              repeat("<use href=\"#l" + std::to_string(level - 1) + "\"/>", 10) + "</g>";
    }
    return page(text + "</defs><use href=\"#l9\"/>");
  };
  const auto squares = parse_svg_document(chain(R"~(<path d="M0 0H1V1H0Z"/>)~"));
  ASSERT_FALSE(squares.has_value());
  EXPECT_EQ(message(squares.error()), "page document too large to draw: more than 4000000 mesh vertices");
  const auto bomb = parse_svg_document(chain("<g/>"));
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(message(bomb.error()), "page document too large to draw: more than 2000000 element visits");
  // A group that uses itself is expanded once on each path down, not to the level limit.
  const auto self = parse_svg_document(page(R"~(<g id="a"><path d="M0 0H1V1H0Z"/><use href="#a"/><use href="#a"/></g>)~"));
  ASSERT_TRUE(self.has_value());
  const auto once = parse_svg_document(page(R"~(<path d="M0 0H1V1H0Z"/>)~"));
  EXPECT_EQ(self->mesh_vertices.size(), 3 * once->mesh_vertices.size());
}

TEST(PdfLimits, DrawingBudgetsNameTheirLimit) {
  // 1,001 uses of a group of 1,000 glyph uses.
  const auto glyphs = parse_svg_document(
      page(R"~(<defs><path id="g" d="M0 0H1V1H0Z"/><g id="k">)~" + repeat(R"~(<use href="#g"/>)~", 1'000) + "</g></defs>" +
           repeat(R"~(<use href="#k"/>)~", 1'001)));
  ASSERT_FALSE(glyphs.has_value());
  EXPECT_EQ(message(glyphs.error()), "page document too large to draw: more than 1000000 glyph instances");
  // A stroked zigzag of 1,000 corners, used 400 times.
  std::string zigzag = "M0 0";
  for (int i = 1; i <= 1'000; ++i) zigzag += (i % 2 != 0 ? " l1 0" : " l0 1");
  const auto mesh = parse_svg_document(page(R"~(<defs><g id="z"><path fill="none" stroke="black" d=")~" + zigzag +
                                            R"~("/></g></defs>)~" + repeat(R"~(<use href="#z"/>)~", 400)));
  ASSERT_FALSE(mesh.has_value());
  EXPECT_EQ(message(mesh.error()), "page document too large to draw: more than 4000000 mesh vertices");
  // Distinct outlines of 100 small loops each, together over the curve limit.
  const auto outline = [](int i) { return "M" + std::to_string(i) + " 0" + repeat("c1 0 -1 0 0 0", 100); };
  const std::size_t per_outline = path::path_to_quad_curves(outline(0))->curves.size();
  std::string outlines = "<defs>";
  for (std::size_t i = 0; i <= kMaxGlyphCurves / per_outline; ++i) {
    outlines += "<path id=\"o" + std::to_string(i) + "\" d=\"" + outline(static_cast<int>(i)) + "\"/>";
  }
  const auto curves = parse_svg_document(page(outlines + "</defs>"));
  ASSERT_FALSE(curves.has_value());
  EXPECT_EQ(message(curves.error()), "page document too large to draw: more than 2000000 glyph curves");
}

TEST(PdfLimits, DecodedImagesHaveABudget) {
  const auto uri = pdf_test::png_uri(pdf_test::flat_png(2'048, 2'048, {1, 2, 3, 255}, 2'048));  // 16 MiB
  const auto images = parse_svg_document(page("<defs><image id=\"i\" href=\"" + uri + "\"/></defs>" +
                                              repeat(R"~(<use href="#i"/>)~", 16)));
  ASSERT_FALSE(images.has_value());
  EXPECT_EQ(message(images.error()), "page document too large to draw: more than 256 MiB of decoded images");
}

TEST(PdfLimits, OversizedImagesAreSkippedFromTheirHeader) {
  // 60,000² pixels promised by a file of a few bytes: 14 GB if believed.
  const auto bomb = pdf_test::flat_png(60'000, 60'000, {0, 0, 0, 0}, 1);
  const auto page_with_bomb = parse_svg_document(
      page("<image width=\"10\" height=\"10\" href=\"" + pdf_test::png_uri(bomb) + "\"/><path d=\"M0 0H1V1H0Z\"/>"));
  ASSERT_TRUE(page_with_bomb.has_value());
  EXPECT_TRUE(page_with_bomb->images.empty());
  EXPECT_FALSE(page_with_bomb->mesh_vertices.empty());
  // A side over 16,384 is refused though its pixels would fit; one at the limit is read.
  const auto wide = pdf_test::flat_png(kMaxImageSide + 1, 1, {0, 0, 0, 255}, 1);
  const auto at_limit = pdf_test::flat_png(kMaxImageSide, 1, {0, 0, 0, 255}, 1);
  EXPECT_EQ(decode_image(Element{"image", {{"href", pdf_test::png_uri(wide)}}, 0}), std::nullopt);
  EXPECT_TRUE(decode_image(Element{"image", {{"href", pdf_test::png_uri(at_limit)}}, 0}).has_value());
  EXPECT_TRUE(varkel_utils::image::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size()))
                  .has_value());
}

TEST(PdfLimits, NonFiniteGeometryIsSkipped) {
  const auto doc = parse_svg_document(page(R"~(<path d="M0 0H1e39V10H0Z"/>
      <g transform="scale(1e300)"><path d="M0 0H10V10H0Z"/></g>
      <path d="M0 0L10 0" fill="none" stroke="black" stroke-width="999999999999999999999999999999999999999999"/>
      <path d="M0 0H2V2H0Z"/>)~"));
  ASSERT_TRUE(doc.has_value());
  ASSERT_FALSE(doc->mesh_vertices.empty());
  for (const auto& v : doc->mesh_vertices) {
    EXPECT_LE(v.position[0], 2);
    EXPECT_LE(v.position[1], 2);
  }
}

// A path of random segments, each crossing many others: its outline's crossings grow with the
// square of its segments.
std::string tangle(int segments, unsigned seed) {
  std::string d = "M0 0";
  for (int i = 0; i < segments; ++i) {
    seed = seed * 1'103'515'245U + 12'345U;
    const unsigned x = (seed >> 8) % 600;
    seed = seed * 1'103'515'245U + 12'345U;
    d += " L" + std::to_string(x) + " " + std::to_string((seed >> 8) % 800);
  }
  return d + "Z";
}

// What the page's budgets keep out is left out of a page that still reads, each reason once.
TEST(PdfLimits, PageBudgetsLeaveOutAndSaySo) {
  namespace budgets = varkel_renderer::budgets;
  const std::string square = R"~(<path d="M0 0H10V10H0Z" fill="#0000ff"/>)~";
  // A thousand segments: a few seconds of tessellation and some 100,000 crossings. Its stroke
  // is drawn; of the page's fills only the square's.
  const auto tangled = parse_svg_document(page(square + "<path stroke=\"#000\" fill=\"#f00\" d=\"" + tangle(1'000, 7) +
                                               "\"/><path fill=\"#f00\" d=\"" + tangle(1'000, 8) + "\"/>"));
  ASSERT_TRUE(tangled.has_value());
  EXPECT_EQ(tangled->left_out, std::vector<std::string>{"path fills too large or too tangled to tessellate"});
  const auto red = std::ranges::count_if(tangled->mesh_vertices, [](const DocMeshVertex& v) {
    return v.color[0] == 1.0F && v.offset == std::array<float, 2>{0, 0};
  });
  EXPECT_EQ(red, 0);
  EXPECT_GT(tangled->mesh_vertices.size(), parse_svg_document(page(square))->mesh_vertices.size());
  // A staircase crosses nothing but has more edges than the tessellator is given.
  std::string stairs = "M0 0";
  for (std::size_t i = 0; i < budgets::kPathFillEdges / 2 + 1; ++i) stairs += " h0.01 v0.01";
  const auto steep = parse_svg_document(page("<path d=\"" + stairs + "H0Z\"/>"));
  ASSERT_TRUE(steep.has_value());
  EXPECT_EQ(steep->left_out, std::vector<std::string>{"path fills too large or too tangled to tessellate"});
  // A star crosses itself five times and is filled.
  const auto star = parse_svg_document(page(R"~(<path d="M50 0L80 90L5 35H95L20 90Z"/>)~"));
  ASSERT_TRUE(star.has_value());
  EXPECT_TRUE(star->left_out.empty());
  EXPECT_FALSE(star->mesh_vertices.empty());
  // Uses of one image past the image budget.
  const auto uri = pdf_test::png_uri(pdf_test::flat_png(1, 1, {1, 2, 3, 255}, 1));
  const auto images = parse_svg_document(page("<defs><image id=\"i\" href=\"" + uri + "\"/></defs>" +
                                              repeat(R"~(<use href="#i"/>)~", budgets::kPdfPageImages + 10)));
  ASSERT_TRUE(images.has_value());
  EXPECT_EQ(images->images.size(), budgets::kPdfPageImages);
  EXPECT_EQ(images->left_out, std::vector<std::string>{"images beyond the page's image budget"});
}

}  // namespace
