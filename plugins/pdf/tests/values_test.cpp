/*
 * Checks the readers that turn attribute text into matrices, colours, numbers, ids and pixels, and
 * the step that applies a mask to decoded pixels. Elements are built in place from a tag name and
 * attribute pairs, so no document has to be parsed. Bad text yields the identity, nullopt or a
 * fallback value, and much of the tables is there to pin down which one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <varkel_plugin_pdf/document/attributes.hpp>
#include <varkel_plugin_pdf/document/transform.hpp>

namespace {

using namespace varkel_plugin_pdf::document;
using transform::Affine;
using transform::Color;

// Compares field by field, so that a failure names the coefficient that is off.
void expect_affine(const Affine& m, const Affine& expected) {
  EXPECT_NEAR(m.a, expected.a, 1e-12);
  EXPECT_NEAR(m.b, expected.b, 1e-12);
  EXPECT_NEAR(m.c, expected.c, 1e-12);
  EXPECT_NEAR(m.d, expected.d, 1e-12);
  EXPECT_NEAR(m.e, expected.e, 1e-12);
  EXPECT_NEAR(m.f, expected.f, 1e-12);
}

TEST(PdfTransform, ListsReadAsTheirMatrices) {
  struct Case {
    const char* text;
    Affine expected;
  };
  // An empty Affine is the identity. With a single value, translate leaves y at 0 while scale
  // applies to both axes.
  const Case cases[] = {
      {"translate(10)", {1, 0, 0, 1, 10, 0}},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"matrix(1 2 3 4)", {}},                 // four values: identity
      {"translate(10", {}},                    // breaks off before ")"
      {"skew(5) translate(3, 4)", {1, 0, 0, 1, 3, 4}},  // an unknown item counts as identity
      {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_affine(transform::parse_svg_transform(c.text), c.expected);
  }
}

TEST(PdfTransform, FirstItemIsOutermostAndRotationKeepsItsCentre) {
  // The point is scaled to 2 and then moved to 7; the other order would give (1 + 5) * 2 = 12.
  const auto p = transform::affine_apply(transform::parse_svg_transform("translate(5,0) scale(2)"), {1, 0});
  EXPECT_DOUBLE_EQ(p.x, 7);
  EXPECT_DOUBLE_EQ(p.y, 0);
  // A turn about a point must leave that point where it is.
  const auto fixed = transform::affine_apply(transform::parse_svg_transform("rotate(90 10 10)"), {10, 10});
  EXPECT_NEAR(fixed.x, 10, 1e-12);
  EXPECT_NEAR(fixed.y, 10, 1e-12);
  // A positive angle carries the x axis onto the y axis, which is clockwise on a page whose y runs
  // down.
  const auto turned = transform::affine_apply(transform::parse_svg_transform("rotate(90)"), {1, 0});
  EXPECT_NEAR(turned.x, 0, 1e-12);
  EXPECT_NEAR(turned.y, 1, 1e-12);
}

TEST(PdfTransform, ComposeAppliesTheElementFirst) {
  const Element e{"g", {{"transform", "scale(2)"}}, 0};
  const auto m = transform::compose(transform::parse_svg_transform("translate(5)"), e);
  // The element's scale acts before the parent's move, so the 5 is not doubled. Without a
  // transform attribute the parent matrix comes back unchanged.
  expect_affine(m, {2, 0, 0, 2, 5, 0});
  expect_affine(transform::compose(m, Element{"g", {}, 0}), m);
}

TEST(PdfColor, ReadsTheSupportedForms) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  // Names are trimmed and read in either case, but the rgb( prefix must be lower case. The none
  // forms give a colour with alpha 0, which is distinct from nullopt for text that cannot be read.
  // In the eight-digit form the last pair is alpha: hex 80 is 128 of 255.
  const Case cases[] = {
      {"#FFF", Color{1, 1, 1, 1}},
      {"#ffffff", Color{1, 1, 1, 1}},
      {"#fffff", std::nullopt},
      {"#ff000080", Color{1, 0, 0, 128.0F / 255.0F}},
      {"#ggg", std::nullopt},
      {"Red", Color{1, 0, 0, 1}},
      {" green ", Color{0, 0.5F, 0, 1}},
      {"NONE", Color{0, 0, 0, 0}},
      {"transparent", Color{0, 0, 0, 0}},
      {"RGB(1,2,3)", std::nullopt},
      {"rgb(255, 0, 0)", Color{1, 0, 0, 1}},
      {"rgb(100%, 0%, 0%)", std::nullopt},
      {"url(#g)", std::nullopt},
      {"currentColor", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(transform::parse_color(std::string_view(c.text)), c.expected);
  }
  EXPECT_EQ(transform::parse_color(std::nullopt), std::nullopt);
}

TEST(PdfAttributes, LengthsViewBoxesAndOpacities) {
  EXPECT_EQ(parse_length("612pt"), 612.0F);
  EXPECT_EQ(parse_length("50%"), 50.0F);
  EXPECT_EQ(parse_length("1e3"), 1.0F);  // the exponent is cut off
  // Leading space is refused here, although colours and opacities are trimmed.
  EXPECT_EQ(parse_length(" 5"), std::nullopt);
  EXPECT_EQ(parse_length("pt"), std::nullopt);
  EXPECT_EQ(parse_view_box("0 0,612  792"), (std::vector<float>{0, 0, 612, 792}));
  // Items with a unit are dropped, not cut to their number, so a caller must check that it got
  // four values.
  EXPECT_EQ(parse_view_box("0 0 612pt 792pt"), (std::vector<float>{0, 0}));
  // Any Unicode whitespace separates: no-break, em and ideographic spaces.
  EXPECT_EQ(parse_view_box("0\u00A00\u2003612\u3000792"), (std::vector<float>{0, 0, 612, 792}));
  EXPECT_EQ(transform::parse_color(std::string_view("\u00A0red\u2028")), (Color{1, 0, 0, 1}));
  struct Case {
    const char* opacity;
    float expected;
  };
  // Values are clamped to 0..1, and unreadable text counts as opaque.
  for (const auto& c : {Case{"1.5", 1}, Case{"-1", 0}, Case{"x", 1}, Case{" 0.5 ", 0.5F}}) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(attr_opacity(Element{"path", {{"opacity", c.opacity}}, 0}), c.expected);
  }
  // The two opacities multiply: 0.5 * 0.5 = 0.25.
  EXPECT_EQ(attr_opacity(Element{"path", {{"opacity", "0.5"}, {"fill-opacity", "0.5"}}, 0}), 0.25F);
  EXPECT_EQ(attr_number(Element{"path", {{"stroke-width", "3px"}}, 0}, 1), 3.0F);
  // The second argument is the fallback for an absent attribute.
  EXPECT_EQ(attr_number(Element{"path", {}, 0}, 1.5F), 1.5F);
}

TEST(PdfAttributes, UrlReferences) {
  // Outer spaces, double quotes and repeated # signs are stripped, but single quotes stay part of
  // the id, and with them the # inside.
  EXPECT_EQ(parse_url_id(" url( \"#clip1\" ) "), "clip1");
  EXPECT_EQ(parse_url_id("url(##m)"), "m");
  EXPECT_EQ(parse_url_id("url('#a')"), "'#a'");
  EXPECT_EQ(parse_url_id("#a"), std::nullopt);
  EXPECT_EQ(parse_url_id(std::nullopt), std::nullopt);
}

// A 1 × 1 PNG of rgba(255, 0, 0, 255), base64 encoded.
constexpr const char* kRedPixel =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

TEST(PdfAttributes, EmbeddedImagesDecodeForgivingly) {
  std::string broken = std::string("data:image/png;base64,") + kRedPixel;
  // The prefix is 22 characters long, so both breaks fall inside the base64 text.
  broken.insert(40, "\n  ");
  broken.insert(70, "\r\n");
  for (const auto& text : {std::string("data:image/png;base64,") + kRedPixel, broken}) {
    const auto image = decode_image(Element{"image", {{"href", text}}, 0});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1U);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));
  }
  EXPECT_EQ(decode_image(Element{"image", {{"href", "https://example.invalid/a.png"}}, 0}), std::nullopt);
  EXPECT_EQ(decode_image(Element{"image", {{"href", "data:image/png;base64,===="}}, 0}), std::nullopt);
  // Eight characters decode to six bytes, fewer than the eight of a PNG signature.
  EXPECT_EQ(decode_image(Element{"image", {{"href", "data:image/png;base64,AAAAAAAA"}}, 0}), std::nullopt);
}

TEST(PdfAttributes, MaskScalesAlphaByItsRedChannel) {
  varkel_utils::image::RgbaImage image{2, 1, {10, 20, 30, 255, 40, 50, 60, 200}};
  apply_mask_alpha(image, {1, 1, {128, 0, 0, 255}});
  // The single mask pixel covers both image pixels: 255 * 128 / 255 = 128, and 200 * 128 / 255 =
  // 100.4 becomes 100. Colours stay as they were.
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{10, 20, 30, 128, 40, 50, 60, 100}));
  // A wider mask is sampled nearest: columns 0 and 2 of four for an image two wide.
  varkel_utils::image::RgbaImage wide{2, 1, {0, 0, 0, 255, 0, 0, 0, 255}};
  // The mask's own alpha is 0 throughout and has no effect. The skipped columns hold red 255, so
  // sampling a wrong one would show.
  apply_mask_alpha(wide, {4, 1, {0, 0, 0, 0, 255, 0, 0, 0, 51, 0, 0, 0, 255, 0, 0, 0}});
  EXPECT_EQ(wide.pixels[3], 0);
  EXPECT_EQ(wide.pixels[7], 51);
  varkel_utils::image::RgbaImage untouched{1, 1, {1, 2, 3, 4}};
  // An empty mask leaves the image alone instead of clearing it.
  apply_mask_alpha(untouched, {});
  EXPECT_EQ(untouched.pixels[3], 4);
}

}  // namespace
