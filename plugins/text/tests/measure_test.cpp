// Widths, line breaks and decoration marks against a font of round metrics.
#include <varkel_plugin_text/measure.hpp>

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "test_fonts.hpp"

namespace varkel_plugin_text::system {
namespace {

using testing::round_fonts;

// Keys are whole clusters and values are icon names, made of the code points in hex joined by
// hyphens, joiners (200d) included. A thumb with a skin tone is thus an entry of its own, not the
// plain thumb plus a modifier.
const emoji::EmojiGlyphMap kEmoji{{{"\U0001F44D", "1f44d"},
                                   {"\U0001F44D\U0001F3FD", "1f44d-1f3fd"},
                                   {"\U0001F1EB\U0001F1F7", "1f1eb-1f1f7"},
                                   {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "1f469-200d-1f469-200d-1f467"}}};

TEST(Measure, GraphemeWidths) {
  const FontManager fonts = round_fonts();
  // No atlas: half the size per character.
  EXPECT_EQ(measure_styled_text_width("abc", 0, "missing", {}, 20.0f, fonts, nullptr), 30.0f);
  // An emoji with an icon is a square as wide as the font size.
  EXPECT_EQ(measure_grapheme("\U0001F44D", "round", false, false, 24.0f, fonts, &kEmoji), 24.0f);
  EXPECT_EQ(measure_grapheme("\U0001F44D", "round", false, false, 24.0f, fonts, nullptr), 0.0f);  // no glyph
  // Kerning inside a cluster only.
  EXPECT_EQ(measure_grapheme("e\u0301", "round", false, false, 10.0f, fonts, nullptr), 7.0f);
  EXPECT_EQ(measure_styled_text_width("ab", 0, "round", {}, 10.0f, fonts, nullptr), 10.0f);
  EXPECT_EQ(measure_grapheme(" ", "round", false, false, 10.0f, fonts, nullptr), 2.5f);
  EXPECT_EQ(measure_grapheme("\u00A0", "round", false, false, 10.0f, fonts, nullptr), 2.5f);
  // Aspect 2 and size correction 1.25.
  const FontManager corrected = testing::corrected_round_fonts(2.0f);
  // Both factors multiply every advance, 2 x 1.25 = 2.5 times the plain font: 5 becomes 12.5, the
  // space's 2.5 becomes 6.25 and the accented e's 7 becomes 17.5, so kerning scales too.
  EXPECT_EQ(measure_grapheme("a", "round", false, false, 10.0f, corrected, nullptr), 12.5f);
  EXPECT_EQ(measure_grapheme("\u00A0", "round", false, false, 10.0f, corrected, nullptr), 6.25f);
  EXPECT_EQ(measure_grapheme("e\u0301", "round", false, false, 10.0f, corrected, nullptr), 17.5f);
}

TEST(Measure, StylesBySpan) {
  const FontManager fonts = round_fonts();
  text_box::SpanStyle big;
  big.fontSize = 20.0f;
  text_box::SpanStyle small;
  small.fontSize = 5.0f;
  // The ranges overlap on purpose and their order decides: the earliest in the list wins, not the
  // narrowest. Ends are exclusive, so offset 4 is outside the first range and offset 6 outside all
  // three.
  const std::vector<StyledRange> spans{{2, 4, big}, {1, 6, small}, {4, 6, {}}};
  const StyleLookup styles(spans);
  // The lookup returns pointers to the caller's own elements, so the vector must outlive it and
  // must not reallocate while it is in use.
  EXPECT_EQ(styles.find_style_at_position(3), &spans[0]);
  EXPECT_EQ(styles.find_style_at_position(4), &spans[1]);  // the first holding it
  EXPECT_EQ(styles.find_style_at_position(6), nullptr);
  // The text "xyz" starts at offset 3: y and z at 4 and 5 take size 5.
  EXPECT_EQ(measure_styled_text_width("xyz", 3, "round", styles, 10.0f, fonts, nullptr), 10.0f + 2.5f + 2.5f);
  // Offset 3, the x, has size 20, which beats the default of 10.
  EXPECT_EQ(max_font_size_for_line("xyz", 3, styles, 10.0f), 20.0f);
  EXPECT_EQ(max_font_size_for_line("yz", 4, styles, 10.0f), 10.0f);  // never below the default

  // Starts with a leftover entry to show that the output is replaced, not appended to: three spans
  // in, three out.
  std::vector<StyledRange> out{{0, 1, {}}};
  // The factor is 30 / 10 = 3, so 20 becomes 60 and 5 becomes 15. A span without a size stays
  // without one and goes on following the box's size.
  write_scaled_styled_spans(spans, out, 30.0f, 10.0f);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].style.fontSize, 60.0f);
  EXPECT_EQ(out[1].style.fontSize, 15.0f);
  EXPECT_FALSE(out[2].style.fontSize);
  write_scaled_styled_spans(spans, out, 30.0f, 0.0f);  // no usable base: unscaled
  EXPECT_EQ(out[0].style.fontSize, 20.0f);
}

// The lookup's answer for every position against a plain scan of the spans in list order.
void expect_first_span_wins(const std::vector<StyledRange>& spans, std::size_t positions) {
  const StyleLookup styles(spans);
  for (std::size_t p = 0; p < positions; ++p) {
    const StyledRange* first = nullptr;
    for (const StyledRange& span : spans) {
      // Half-open test: an empty or reversed range can't satisfy both halves, so it needs no case
      // of its own.
      if (span.start <= p && p < span.end) {
        first = &span;
        break;
      }
    }
    // Compares addresses, not styles, because the spans here all have equal, empty styles and only
    // the address tells which one was found.
    EXPECT_EQ(styles.find_style_at_position(p), first) << "position " << p;
  }
}

TEST(Measure, StyleLookupIsTheFirstSpanHoldingThePosition) {
  // Used as a range end. A lookup that added 1 to an end would wrap to 0 here and lose the range.
  constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
  using Spans = std::vector<StyledRange>;
  const Spans cases[] = {
      {},
      {{0, 3, {}}, {3, 5, {}}, {7, 9, {}}},       // in order, adjacent, a gap
      {{7, 9, {}}, {0, 3, {}}, {3, 5, {}}},       // out of order
      {{0, 10, {}}, {2, 4, {}}},                  // the outer span first hides the inner
      {{2, 4, {}}, {0, 10, {}}},                  // the inner first splits the outer in two
      {{2, 4, {}}, {2, 4, {}}, {1, 6, {}}},       // a duplicate never wins
      {{3, 3, {}}, {5, 2, {}}, {2, 6, {}}},       // empty and reversed ranges hold nothing
      {{4, kFar, {}}, {0, 6, {}}, {5, 8, {}}},    // a range to the end of positions
      {{1, 5, {}}, {3, 8, {}}, {6, 10, {}}, {0, 12, {}}},  // a chain of overlaps
  };
  for (const Spans& spans : cases) {
    SCOPED_TRACE(::testing::Message() << "spans " << spans.size());
    // The largest finite end is 12, so positions 12 and 13 also check the answer past the spans.
    expect_first_span_wins(spans, 14);
  }
  EXPECT_EQ(StyleLookup{}.find_style_at_position(0), nullptr);

  // Fixed seeds let a failing list be produced again, and the trace names the seed.
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
      Spans spans(std::uniform_int_distribution<std::size_t>(0, 12)(rng));
      for (StyledRange& span : spans) {
        // Start and end are drawn independently, so empty and reversed ranges turn up among the
        // ordinary ones.
        span.start = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
        span.end = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
      }
      expect_first_span_wins(spans, 42);
      // Stops at the first bad list, since later rounds would only bury it in output.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Measure, ListMarkers) {
  const struct {
    // Lengths are in bytes and include the space: the bullet's 3 bytes plus 1 give 4. A number
    // counts with one to three digits, a dot and a space; four digits or a missing space make it
    // plain text.
    const char* text;
    std::optional<std::size_t> len;
  } cases[] = {{"\u2022 x", 4}, {"1. x", 3}, {"12. x", 4}, {"123. x", 5}, {"1000. x", std::nullopt},
               {"1.x", std::nullopt}, {"1.", std::nullopt}, {". x", std::nullopt}, {"x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(list_marker_len_at_line_start(c.text), c.len) << c.text;
}

TEST(Wrap, LinesPerGrapheme) {
  const FontManager fonts = round_fonts();
  using Lines = std::vector<WrappedLine>;
  // At size 10 a letter is 5 wide and a space 2.5, so a limit of 12 holds "ab" (10) but not a
  // third letter (15). Offsets are in bytes, and newlines are left out of the lines while a
  // carriage return stays in. "1000. " is no marker, so that line may break after its space.
  const struct {
    std::string text;
    float width;
    Lines lines;
  } cases[] = {
      {"", 100, {{"", 0, 0}}},
      {"\n\n", 100, {{"", 0, 0}}},
      {"a\n", 100, {{"a", 0, 1}, {"", 2, 2}}},
      {"ab\n\ncd", 100, {{"ab", 0, 2}, {"", 3, 3}, {"cd", 4, 6}}},
      // Trailing spaces hang past the limit and stay on their line.
      {"ab    cd", 12, {{"ab    ", 0, 6}, {"cd", 6, 8}}},
      {"abcdef", 12, {{"ab", 0, 2}, {"cd", 2, 4}, {"ef", 4, 6}}},
      // A cluster wider than the limit takes a line of its own.
      {"ab", 1, {{"a", 0, 1}, {"b", 1, 2}}},
      {"e\u0301e\u0301", 8, {{"e\u0301", 0, 3}, {"e\u0301", 3, 6}}},
      // The marker stays with its first word: the word breaks rather than the marker's space.
      {"\u2022 ab", 12, {{"\u2022 a", 0, 5}, {"b", 5, 6}}},
      {"12. ab", 24, {{"12. a", 0, 5}, {"b", 5, 6}}},
      {"1000. xy", 30, {{"1000. ", 0, 6}, {"xy", 6, 8}}},
      {"a\r\nb", 100, {{"a\r", 0, 2}, {"b", 3, 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_styled_text(c.text, "round", {}, c.width, 10.0f, fonts, nullptr, false), c.lines) << c.text;
  }
}

TEST(Wrap, EmojiClustersAreNeverSplit) {
  const FontManager fonts = round_fonts();
  const std::string thumb = "\U0001F44D\U0001F3FD";
  const std::string flag = "\U0001F1EB\U0001F1F7";
  const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
  // Each cluster's icon is 10 wide at size 10, so two (20) exceed the limit of 12 and each gets
  // its own line. In bytes the thumb and the flag take 8 each and the family 4+3+4+3+4 = 18, so
  // the last line ends at 34.
  const auto lines = wrap_styled_text(thumb + flag + family, "round", {}, 12.0f, 10.0f, fonts, &kEmoji, false);
  const std::vector<WrappedLine> expected{{thumb, 0, 8},
                                          {flag, 8, 16},
                                          {family, 16, 16 + family.size()}};
  EXPECT_EQ(lines, expected);
}

TEST(Decorations, WeightsMinimumsAndOrder) {
  const Rgba black{0, 0, 0, 1};
  const FontMetrics zero_thickness{10.0f, 10.0f, 2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f};
  text_box::SpanStyle all;
  all.underline = all.strikethrough = all.error = true;
  std::vector<DecorationLine> out;
  // A run whose start and end x are equal has nothing to mark, even with all three decorations on.
  add_decorations(out, all, zero_thickness, black, 5.0f, 5.0f, 0.0f, 14.0f, 1.0f);
  EXPECT_TRUE(out.empty());

  add_decorations(out, all, zero_thickness, black, 0.0f, 10.0f, 100.0f, 14.0f, 1.0f);
  ASSERT_EQ(out.size(), 3u);
  // The metrics give no thickness, so it comes from the size: 0.055 x 14 = 0.77, times the weight
  // 1.35, about 1.04.
  EXPECT_FLOAT_EQ(out[0].thickness, 0.055f * 14.0f * 1.35f);
  EXPECT_EQ(out[0].pattern, kPatternSolid);
  EXPECT_EQ(out[0].color, black);
  EXPECT_FLOAT_EQ(out[0].start_y, 100.0f + 1.0f + 0.5f);
  EXPECT_EQ(out[0].start_y, out[0].end_y);
  // The strikethrough comes second, at y 96.45, above the baseline at 100; the underline before it
  // lies below, at 101.5.
  EXPECT_FLOAT_EQ(out[1].start_y, 100.0f - 4.4f + 1.45f - 0.6f);
  EXPECT_EQ(out[2].pattern, kPatternWavy);
  // The error mark is red whatever the colour of the text.
  EXPECT_EQ(out[2].color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(out[2].start_y, 102.0f);
  EXPECT_EQ(out[2].thickness, 1.0f);

  // The weight has grown from 1.35 at size 14 to 2.48 at 48 and is the same at 80, so from there
  // thickness grows only in step with the size.
  for (float size : {48.0f, 80.0f}) {
    out.clear();
    add_decorations(out, all, zero_thickness, black, 0.0f, 10.0f, 0.0f, size, 1.0f);
    EXPECT_FLOAT_EQ(out[0].thickness, 0.055f * size * 2.48f) << size;
  }
  // The minimum: 0.75 below size 20, 1 from 20 on.
  text_box::SpanStyle underline;
  underline.underline = true;
  underline.color = Rgba{0, 0, 1, 1};
  const FontMetrics thin{10.0f, 10.0f, 2.5f, 0.0f, 0.01f, 0.0f, 0.01f, 2.5f};
  out.clear();
  add_decorations(out, underline, zero_thickness, black, 0.0f, 1.0f, 0.0f, 10.0f, 1.0f);
  // Appends to the result of the call above, so both minimums are checked from one list.
  add_decorations(out, underline, thin, black, 0.0f, 1.0f, 0.0f, 20.0f, 1.0f);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].thickness, 0.75f);
  EXPECT_EQ(out[1].thickness, 1.0f);
  // A colour set on the span replaces the text colour that is passed in.
  EXPECT_EQ(out[1].color, (Rgba{0, 0, 1, 1}));
  out.clear();
  // Comparisons with NaN are false, so the outcome depends on how the minimum is written:
  // std::max(t, least) returns a NaN t, while std::max(least, t) would return the minimum.
  add_decorations(out, underline, thin, black, 0.0f, 1.0f, 0.0f, std::nanf(""), 1.0f);
  EXPECT_TRUE(std::isnan(out[0].thickness));  // not raised to the minimum
}

}  // namespace
}  // namespace varkel_plugin_text::system
