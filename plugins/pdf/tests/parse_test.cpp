/*
 * Feeds small pages written inline to parse_svg_document and checks the lists it returns: glyph
 * outlines and their instances, mesh vertices, images, and the paint operations that order meshes
 * and images. Most tests wrap a body with page(), parse it through parsed() and compare positions
 * and colours after transforms and inherited paint have been applied. The expected values pin down
 * where the parser departs from plain SVG, such as ignored attributes and the choice between
 * duplicate ids.
 */
#include <gtest/gtest.h>

#include <string>

#include <varkel_plugin_pdf/document/parse.hpp>

#include "page_fixture.hpp"

namespace {

using namespace varkel_plugin_pdf::document;
using pdf_test::kRedPng;
using pdf_test::page;

// A failed parse is recorded with its message and gives an empty document, so the test runs on.
// Callers therefore assert that a list is filled before they index it or loop over it; a loop over
// an empty list would pass unnoticed.
SvgDocument parsed(const std::string& text) {
  auto document = parse_svg_document(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : message(document.error()));
  return document ? std::move(*document) : SvgDocument{};
}

// With no width or height among the attributes the image takes the size of its picture, 1 × 1.
std::string image(std::string_view attributes) {
  return "<image " + std::string(attributes) + " xlink:href=\"" + std::string(kRedPng) + "\"/>";
}

TEST(PdfParse, ViewBoxFromTheRoot) {
  using Box = std::array<float, 4>;
  EXPECT_EQ(parsed(page("", R"~(viewBox="0 0 612 792")~")).view_box, (Box{0, 0, 612, 792}));
  // The unit suffix is dropped, not converted: 612pt reads as 612.
  EXPECT_EQ(parsed(page("", R"~(viewBox="0 0 612pt 792pt" width="612pt" height="792pt")~")).view_box,
            (Box{0, 0, 612, 792}));
  // Without a viewBox or a size on the root, the parser falls back to this fixed page.
  EXPECT_EQ(parsed(page("", "")).view_box, (Box{0, 0, 595.5F, 842.25F}));
}

TEST(PdfParse, RefusesWhatIsNotPlainXml) {
  // Any document type is refused, even one that declares nothing, so entities as in the next case
  // are never expanded.
  EXPECT_EQ(parse_svg_document("<!DOCTYPE svg><svg/>").error(), ParseError::DocumentType);
  EXPECT_EQ(parse_svg_document(R"~(<!DOCTYPE svg [<!ENTITY a "aaaa">]><svg>&a;</svg>)~").error(),
            ParseError::DocumentType);
  EXPECT_EQ(parse_svg_document("not xml").error(), ParseError::NotXml);
  EXPECT_EQ(parse_svg_document("<svg><g></svg>").error(), ParseError::NotXml);
  EXPECT_EQ(parse_svg_document("<svg><x:g/></svg>").error(), ParseError::NotXml);  // unbound prefix
  EXPECT_EQ(parse_svg_document("").error(), ParseError::NotXml);
  // A root without content is a valid, empty page, unlike the empty text above, which is an error.
  const auto empty = parsed("<svg/>");
  EXPECT_TRUE(empty.glyphs.empty() && empty.instances.empty() && empty.mesh_vertices.empty() &&
              empty.images.empty() && empty.ops.empty());
}

TEST(PdfParse, GlyphUsesPlaceOutlinesIgnoringXAndY) {
  const auto doc = parsed(page(R"~(<defs><path id="g1" d="M0 0H10V10H0Z"/></defs>
      <g transform="translate(5 6)" fill="#ff0000" opacity="0.5">
        <use xlink:href="#g1" x="100" y="100" transform="scale(2)"/>
        <use href="#g1" fill="blue" fill-opacity="0.5"/>
        <use href="#g1" fill="none"/>
      </g>)~"));
  // The uses share one outline, and the one filled with "none" adds no instance.
  ASSERT_EQ(doc.glyphs.size(), 1U);
  EXPECT_EQ(doc.glyphs[0].outline->bounds, (Bounds{0, 0, 10, 10}));
  ASSERT_EQ(doc.instances.size(), 2U);
  // The group's translate(5 6) times the use's scale(2). Had x and y counted, the offset would be
  // (205, 206).
  EXPECT_EQ(doc.instances[0].affine, (Affine32{2, 0, 0, 2, 5, 6}));
  EXPECT_EQ(doc.instances[0].color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(doc.instances[0].alpha, 0.5F);
  EXPECT_EQ(doc.instances[1].color, (std::array<float, 3>{0, 0, 1}));
  // The group's opacity 0.5 times the use's fill-opacity 0.5. The first use has only the group's.
  EXPECT_EQ(doc.instances[1].alpha, 0.25F);
  EXPECT_TRUE(doc.mesh_vertices.empty());  // defs draw nothing
}

TEST(PdfParse, ImagesHonourPlacementClipAndMask) {
  const auto doc = parsed(page(
      "<defs>" + image(R"~(id="im")~") +
      R"~(<clipPath id="c"><rect x="1" y="2" width="3" height="4" transform="translate(10)"/></clipPath>
         <mask id="m"><image width="1" height="1" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg=="/></mask>
       </defs>
       <g transform="translate(100 0)"><use href="#im" x="5" y="6" width="20" height="30"/></g>
       <g clip-path="url(#c)" mask="url(#m)"><use href="#im"/></g>)~"));
  ASSERT_EQ(doc.images.size(), 2U);
  // For images x and y do count, unlike for glyphs: 100 from the group plus 5 gives 105. The use's
  // width and height set the size.
  EXPECT_EQ(doc.images[0].affine, (Affine32{1, 0, 0, 1, 105, 6}));
  EXPECT_EQ(doc.images[0].size, (std::array<float, 2>{20, 30}));
  EXPECT_FALSE(doc.images[0].clip.has_value());
  EXPECT_EQ(doc.images[0].image.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(doc.images[1].size, (std::array<float, 2>{1, 1}));
  ASSERT_TRUE(doc.images[1].clip.has_value());
  // The rect spans 1 to 4 by 2 to 6, and its own transform moves it 10 to the right. The corners
  // run from the top left through the top right.
  EXPECT_EQ(doc.images[1].clip->points,
            (std::array<std::array<float, 2>, 4>{{{11, 2}, {14, 2}, {14, 6}, {11, 6}}}));
  EXPECT_EQ(doc.images[1].image.pixels[3], 0);  // the mask's grey 0 hides it
  EXPECT_EQ(doc.ops, (std::vector<PaintOp>{{PaintOp::Tag::Image, 0, 0}, {PaintOp::Tag::Image, 1, 0}}));
}

TEST(PdfParse, PathsTakeTheirPaint) {
  // Fill "none" with a stroke: only stroke-coloured triangles.
  const auto stroked = parsed(page(R"~(<path d="M0 0H10V10Z" fill="none" stroke="#00ff00" stroke-width="2"/>)~"));
  ASSERT_FALSE(stroked.mesh_vertices.empty());
  // One black vertex would mean that the path had been filled as well.
  for (const auto& v : stroked.mesh_vertices) EXPECT_EQ(v.color, (std::array<float, 4>{0, 1, 0, 1}));
  // A gradient fill leaves the inherited colour: black.
  const auto gradient = parsed(page(R"~(<path d="M0 0H10V10Z" fill="url(#g)"/>)~"));
  ASSERT_FALSE(gradient.mesh_vertices.empty());
  EXPECT_EQ(gradient.mesh_vertices[0].color, (std::array<float, 4>{0, 0, 0, 1}));
  // Group opacity scales the stroke; the path's own opacity does not.
  const auto faded = parsed(page(
      R"~(<g opacity="0.5"><path d="M0 0L10 0" fill="none" stroke="red" opacity="0.5" stroke-opacity="0.5"/></g>)~"));
  ASSERT_FALSE(faded.mesh_vertices.empty());
  // Group opacity 0.5 times stroke-opacity 0.5. With the path's own opacity it would be 0.125.
  EXPECT_EQ(faded.mesh_vertices[0].color[3], 0.25F);
  // Invisible, and a flat outline without a stroke: nothing.
  EXPECT_TRUE(parsed(page(R"~(<path d="M0 0H10V10Z" fill="none"/><path d="M0 0H10"/>)~")).mesh_vertices.empty());
}

TEST(PdfParse, TextIsTransparentToItsChildren) {
  const auto doc = parsed(page(R"~(<g transform="translate(50 0)">
      <text transform="translate(1000 1000)" fill="red"><path d="M0 0H10V10H0Z"/></text></g>)~"));
  ASSERT_FALSE(doc.mesh_vertices.empty());
  // The square is 0 to 10 wide and only the group's 50 moves it. The text's own translation would
  // have put it beyond 1000.
  for (const auto& v : doc.mesh_vertices) {
    EXPECT_GE(v.position[0], 50);
    EXPECT_LE(v.position[0], 60);
    EXPECT_EQ(v.color, (std::array<float, 4>{0, 0, 0, 1}));  // nor its fill
  }
}

// A path inside 256 groups is still drawn, and one inside 257 is left out. The document itself
// still parses, as parsed() would record an error otherwise.
TEST(PdfParse, NestingBelowLevel256IsDropped) {
  const auto nested = [](int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<g>";
    body += R"~(<path d="M0 0H10V10H0Z"/>)~";
    for (int i = 0; i < depth; ++i) body += "</g>";
    return page(body);
  };
  EXPECT_FALSE(parsed(nested(256)).mesh_vertices.empty());
  EXPECT_TRUE(parsed(nested(257)).mesh_vertices.empty());
  EXPECT_TRUE(parsed(nested(300)).mesh_vertices.empty());
}

TEST(PdfParse, MeshRunsMergeBetweenImages) {
  const char* square = R"~(<path d="M0 0H10V10H0Z"/>)~";
  const auto two = parsed(page(std::string(square) + square));
  // Two neighbouring squares share a single run that starts at 0 and covers all the vertices.
  EXPECT_EQ(two.ops, (std::vector<PaintOp>{{PaintOp::Tag::Mesh, 0, static_cast<std::uint32_t>(two.mesh_vertices.size())}}));
  // An image between the squares splits the run, so that it is painted over the first square and
  // under the second.
  const auto split = parsed(page(std::string(square) + image("") + square));
  ASSERT_EQ(split.ops.size(), 3U);
  EXPECT_EQ(split.ops[0].tag, PaintOp::Tag::Mesh);
  // For an image the operation's start is its index in the image list, and the count stays 0.
  EXPECT_EQ(split.ops[1], (PaintOp{PaintOp::Tag::Image, 0, 0}));
  EXPECT_EQ(split.ops[2].tag, PaintOp::Tag::Mesh);
  // Mesh starts count vertices over the whole page and images take none up, so the second run
  // begins where the first ended.
  EXPECT_EQ(split.ops[2].start, split.ops[0].count);
  EXPECT_EQ(split.ops[2].start + split.ops[2].count, split.mesh_vertices.size());
}

TEST(PdfParse, IdsAndReferences) {
  const auto doc = parsed(page(R"~(
      <defs>
        <g id="shape" transform="translate(20 0)"><path d="M0 0H10V10H0Z"/></g>
        <g id="shape"><path d="M0 0H99V99H0Z"/></g>
        <clipPath id="c"><rect width="1" height="1"/></clipPath>
        <clipPath id="c"><rect width="2" height="2"/></clipPath>
        <path id="p" d="nothing"/>
        <path id="p" d="M0 0H3V3H0Z"/>
      </defs>
      <use href="#shape" clip-path="url(#c)"/>
      <use href="#p" fill="red"/>
      <use href="#missing"/>
      <use/>)~"));
  // The first group of an id is referenced; its transform applies.
  ASSERT_FALSE(doc.mesh_vertices.empty());
  // The first group's square lies at 20 to 30. The second group's would start at x = 0 and fail
  // here.
  for (const auto& v : doc.mesh_vertices) EXPECT_GE(v.position[0], 20);
  // The first path of an id that yields an outline is the glyph.
  ASSERT_EQ(doc.instances.size(), 1U);
  // The first path named p has no usable outline and is passed over, so the 3 × 3 square is found.
  // The uses with a missing or absent reference add nothing and do not fail the parse.
  EXPECT_EQ(doc.glyphs[doc.instances[0].glyph].outline->bounds, (Bounds{0, 0, 3, 3}));
}

// Clip paths go the other way from groups: the last one of an id counts. The reference is also
// found through quotes and spaces inside url(), and a path that draws a rectangle serves as well
// as a rect.
TEST(PdfParse, LaterClipPathsReplaceEarlierOnes) {
  const auto doc = parsed(page(R"~(
      <defs><clipPath id="c"><rect width="1" height="1"/></clipPath>
            <clipPath id="c"><path d="M0 0H2V2H0Z"/></clipPath></defs>
      <g clip-path="url( &quot;#c&quot; )">)~" + image("") + "</g>"));
  ASSERT_EQ(doc.images.size(), 1U);
  ASSERT_TRUE(doc.images[0].clip.has_value());
  // The corner opposite the first: (2, 2) comes from the later clip, where the earlier one would
  // give (1, 1).
  EXPECT_EQ(doc.images[0].clip->points[2], (std::array<float, 2>{2, 2}));
}

TEST(PdfParse, UseOfAPlainPathDrawsNothing) {
  // Paths with an id are glyph outlines; one that yields none is only an element.
  const auto doc = parsed(page(R"~(<defs><path id="dot" d="M5 5"/></defs><use href="#dot"/>)~"));
  // A lone move encloses no area, so falling back to an ordinary path adds no triangles either.
  EXPECT_TRUE(doc.mesh_vertices.empty());
  EXPECT_TRUE(doc.instances.empty());
}

}  // namespace
