// Measuring, wrapping and auto-fit with the project's generated "roboto" atlases.
#include <varkel_plugin_text/auto_fit.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text/measure.hpp>

#include <gtest/gtest.h>
#include <varkel_base/testing/paths.hpp>

#include "generated_fonts.hpp"

namespace varkel_plugin_text::system {
namespace {

const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog while seven wizards quietly judge the boxing match.";

// A 200 by 200 note that starts at size 16 and may be fitted anywhere from 8 to 72. Despite the
// name of the mode, fitting can also enlarge: "Hi" ends at 72 below.
TextBoxContent sticky_note(std::string_view text) {
  TextBoxContent box = TextBoxContent(200.0f).with_font("roboto").with_text(text);
  box.height = 200.0f;
  box.autoFit = text_box::AutoFitMode::ShrinkToFit;
  box.minFontSize = 8.0f;
  box.maxFontSize = 72.0f;
  box.fontSize = 16.0f;
  box.baseFontSize = 16.0f;
  box.narrowWrap = true;
  return box;
}

class GeneratedFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = testing::generated_roboto(varkel_base::testing::build_path("asset-root"));
    // The helper drops the reason for a failed read and gives only an empty optional, so the
    // message names the likely cause. A fatal failure in SetUp also keeps the test body from
    // running with an empty FontManager.
    ASSERT_TRUE(loaded) << "the generated asset root lacks the roboto faces";
    fonts_ = std::move(*loaded);
  }
  FontManager fonts_;
};

TEST_F(GeneratedFonts, WidthsAreSumsOfClustersScaledBySize) {
  const float hello = measure_styled_text_width("Hello", 0, "roboto", {}, 16.0f, fonts_, nullptr);
  // Loose bounds that hold for any sensible cut of the face: five letters at size 16 are wider
  // than one em, 16, and narrower than five, 80.
  EXPECT_GT(hello, 16.0f);
  EXPECT_LT(hello, 5.0f * 16.0f);
  EXPECT_FLOAT_EQ(measure_styled_text_width("Hello", 0, "roboto", {}, 32.0f, fonts_, nullptr), 2.0f * hello);
  // The width of a run is the plain sum of its clusters, with no kerning between them. Code that
  // adds up cluster widths one by one therefore agrees with measuring the whole string.
  float sum = 0.0f;
  for (const char* g : {"H", "e", "l", "l", "o"}) sum += measure_grapheme(g, "roboto", false, false, 16.0f, fonts_, nullptr);
  EXPECT_FLOAT_EQ(hello, sum);
  EXPECT_NE(measure_grapheme("m", "roboto", true, false, 16.0f, fonts_, nullptr),
            measure_grapheme("m", "roboto", false, false, 16.0f, fonts_, nullptr));
  // A no-break space must be as wide as an ordinary one, or swapping them would shift the text
  // after it.
  EXPECT_EQ(measure_grapheme(" ", "roboto", false, false, 16.0f, fonts_, nullptr),
            measure_grapheme("\u00A0", "roboto", false, false, 16.0f, fonts_, nullptr));
}

TEST_F(GeneratedFonts, WrappedLinesFitAndCoverTheText) {
  // The bullet takes three bytes in UTF-8, so the second paragraph also shows that line offsets
  // count bytes and not characters.
  const std::string text = kParagraph + "\n\u2022 " + kParagraph;
  const auto lines = wrap_styled_text(text, "roboto", {}, 120.0f, 16.0f, fonts_, nullptr, false);
  ASSERT_GT(lines.size(), 4u);
  std::size_t expected_start = 0;
  for (const WrappedLine& line : lines) {
    // Lines must tile the text: each starts where the one before it ended, so no byte is lost or
    // drawn twice.
    EXPECT_EQ(line.start, expected_start);
    EXPECT_EQ(text.substr(line.start, line.end - line.start), line.text);
    // Spaces at the end of a line may hang past the limit, so they are cut before measuring. For a
    // line of spaces alone find_last_not_of gives npos, and adding 1 wraps it to 0, which leaves
    // an empty view.
    const std::string_view trimmed = std::string_view(line.text).substr(0, line.text.find_last_not_of(' ') + 1);
    EXPECT_LE(measure_styled_text_width(trimmed, line.start, "roboto", {}, 16.0f, fonts_, nullptr), 120.5f)
        << line.text;
    // A newline belongs to no line, so the next line starts one byte after it. At a soft break the
    // next line starts exactly at the end of this one.
    expected_start = line.end < text.size() && text[line.end] == '\n' ? line.end + 1 : line.end;
  }
  // Without this check a wrap that dropped the tail of the text would pass the loop.
  EXPECT_EQ(lines.back().end, text.size());
}

TEST_F(GeneratedFonts, StickyNoteFitsItsText) {
  for (const std::string& text : {std::string("Hi"), kParagraph, "\u2022 " + kParagraph + "\n\u2022 short"}) {
    const TextBoxContent box = sticky_note(text);
    std::vector<AutoFitTrial> trials;
    const auto fitted = fit_text_box(box, fonts_, &trials);
    ASSERT_TRUE(fitted);
    EXPECT_GE(fitted->base_font_size, 8.0f) << text;
    EXPECT_LE(fitted->base_font_size, 72.0f) << text;
    // Caps the cost of the search at 111 trial layouts, whatever the text.
    EXPECT_LE(trials.size(), 5u * 22u + 1u) << text;
    // The chosen size wraps inside the box.
    const float width = fitted->wrap_width.value_or(200.0f - 2.0f * box.padding);
    // Wraps again from the plain text at the chosen size, so the fit is checked by a separate
    // layout and not by its own report. The half unit allowed below absorbs rounding in the summed
    // widths.
    const auto lines = wrap_styled_text(box.content.to_plain_text(), "roboto", {}, width, fitted->base_font_size,
                                        fonts_, nullptr, false);
    for (const WrappedLine& line : lines) {
      EXPECT_LE(measure_styled_text_width(line.text, line.start, "roboto", {}, fitted->base_font_size, fonts_, nullptr),
                width + 0.5f)
          << text;
    }
  }
  EXPECT_EQ(fit_text_box(sticky_note("Hi"), fonts_)->base_font_size, 72.0f);
}

// The catalogue's default font by default, every face of it; a missing root or an unknown
// font is an error that says which.
TEST(LocalFonts, ReadsTheDefaultFontOrSaysWhyNot) {
  const auto root = varkel_base::testing::build_path("asset-root");
  const auto fonts = local_fonts::read_font(root);
  ASSERT_TRUE(fonts) << local_fonts::message(fonts.error());
  // Only the font asked for is read: the default one is complete, while another font stays
  // unloaded.
  EXPECT_TRUE(fonts->is_font_fully_loaded_with_vector(fonts->config.default_font));
  EXPECT_FALSE(fonts->is_font_fully_loaded_with_vector("dejavu-sans"));

  // The root is good here, so the failure comes from looking up the name. The missing root below
  // fails earlier, as a read error.
  const auto unknown = local_fonts::read_font(root, "no-such-font");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(local_fonts::message(unknown.error()), "font \"no-such-font\" is not in the catalogue");
  const auto missing = local_fonts::read_font(root / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, local_fonts::LocalFontError::Kind::Read);
}

}  // namespace
}  // namespace varkel_plugin_text::system
