// Auto-fit against the font of round metrics (line ratio cap height / (ascent + descent)
// = 0.8, no size correction); the trial list shows what each run tested.
#include <varkel_plugin_text/auto_fit.hpp>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "test_fonts.hpp"

namespace varkel_plugin_text::system {
namespace {

using testing::round_fonts;

TextBoxContent box_of(std::string_view text, float inner_width, float inner_height, float min, float max) {
  TextBoxContent box = TextBoxContent(inner_width).with_font("round").with_text(text);
  box.padding = 0.0f;
  box.height = inner_height;
  box.autoFit = text_box::AutoFitMode::ShrinkToFit;
  box.minFontSize = min;
  box.maxFontSize = max;
  box.fontSize = 10.0f;
  box.baseFontSize = 10.0f;
  return box;
}

// Each size search opens with its two ends and takes at most 22 tests.
void expect_bounded_searches(const std::vector<AutoFitTrial>& trials, float min, float max) {
  std::map<float, std::vector<AutoFitTrial>> by_width;
  for (const AutoFitTrial& t : trials) by_width[t.wrap_width].push_back(t);
  EXPECT_LE(by_width.size(), 5u);
  for (const auto& [width, tests] : by_width) {
    EXPECT_EQ(tests[0].font_size, 10.0f * max) << width;
    if (!tests[0].fits && tests.size() > 1) {
      EXPECT_EQ(tests[1].font_size, min) << width;
    }
    EXPECT_LE(tests.size(), 22u) << width;
  }
}

TEST(AutoFit, SearchBounds) {
  const FontManager fonts = round_fonts();
  std::vector<AutoFitTrial> trials;
  // Fits at ten times the maximum: exactly the maximum, after one test.
  EXPECT_EQ(fit_text_box(box_of("ab", 1000, 1000, 8, 20), fonts, &trials), (AutoFit{20.0f, std::nullopt}));
  EXPECT_EQ(trials, (std::vector<AutoFitTrial>{{200.0f, 1000.0f, true}}));
  // Does not fit at the minimum: the minimum, after two.
  trials.clear();
  EXPECT_EQ(fit_text_box(box_of("abcdefgh", 20, 1000, 8, 20), fonts, &trials), (AutoFit{8.0f, std::nullopt}));
  EXPECT_EQ(trials.size(), 2u);
  // In between: a bisection of at most 20 steps, within 0.5 below the largest fitting size
  // (one line of height s / 0.8).
  trials.clear();
  const auto fitted = fit_text_box(box_of("ab cd", 1000, 49, 8, 100), fonts, &trials);
  ASSERT_TRUE(fitted);
  EXPECT_LE(fitted->base_font_size, 49.0f * 0.8f);
  EXPECT_GT(fitted->base_font_size, 49.0f * 0.8f - 0.5f);
  expect_bounded_searches(trials, 8, 100);
  // Wrapped to "ab " and "cd" above size 10: the first line with its space is 1.25 s wide
  // (at most 22.5 up to size 18), the two lines 1.2 s + s / 0.8 tall (at most 49 up to 20).
  const auto wrapped = fit_text_box(box_of("ab cd", 22, 49, 8, 100), fonts);
  EXPECT_LE(wrapped->base_font_size, 18.0f);
  EXPECT_GT(wrapped->base_font_size, 17.5f);
  const auto taller = fit_text_box(box_of("ab cd", 22, 40, 8, 100), fonts);
  EXPECT_LE(taller->base_font_size, 40.0f / 2.45f);
  EXPECT_GT(taller->base_font_size, 40.0f / 2.45f - 0.5f);
  // A minimum above the maximum swaps the two.
  EXPECT_EQ(fit_text_box(box_of("ab", 1000, 1000, 40, 20), fonts)->base_font_size, 40.0f);
  EXPECT_EQ(fit_text_box(box_of("abcdefgh", 20, 1000, 40, 20), fonts)->base_font_size, 20.0f);
}

TEST(AutoFit, GateEmptyAndSingleLine) {
  const FontManager fonts = round_fonts();
  TextBoxContent no_height = box_of("ab", 100, 100, 8, 20);
  no_height.height.reset();
  EXPECT_FALSE(fit_text_box(no_height, fonts));
  TextBoxContent off = box_of("ab", 100, 100, 8, 20);
  off.autoFit = text_box::AutoFitMode::None;
  EXPECT_FALSE(fit_text_box(off, fonts));

  EXPECT_EQ(fit_text_box(box_of("", 100, 100, 8, 500), fonts)->base_font_size, 80.0f);
  EXPECT_EQ(fit_text_box(box_of("", 100, 100, 8, 50), fonts)->base_font_size, 50.0f);

  // "ab cd" on one line is 2.25 s wide.
  TextBoxContent single = box_of("ab\ncd", 100, 1000, 8, 500);
  single.singleLine = single.singleLineFit = true;
  const auto fitted = fit_text_box(single, fonts);
  EXPECT_LE(fitted->base_font_size, 100.5f / 2.25f);
  EXPECT_GT(fitted->base_font_size, 100.5f / 2.25f - 0.5f);
  EXPECT_FALSE(fitted->wrap_width);
}

TEST(AutoFit, ZeroVerticalMetricsGiveAFiniteSize) {
  const FontManager fonts = round_fonts(testing::round_atlas(1.0f, 0.0f, 0.0f));
  const float empty = fit_text_box(box_of("", 100, 100, 8, 500), fonts)->base_font_size;
  EXPECT_FLOAT_EQ(empty, 100.0f / 1.3f);
  EXPECT_TRUE(std::isfinite(fit_text_box(box_of("ab cd", 1000, 49, 8, 100), fonts)->base_font_size));
}

// "ab cd ef" at wrap width 22: the hanging space after "cd" overflows at sizes near 10,
// while at 0.9 x 22 every line is one word and its space: fits up to size 16.
TEST(AutoFit, NarrowWrapTakesAWidthOnlyForAGainAboveHalf) {
  const FontManager fonts = round_fonts();
  TextBoxContent box = box_of("ab cd ef", 22, 1000, 9.4f, 10.0f);
  box.narrowWrap = true;
  std::vector<AutoFitTrial> trials;
  EXPECT_EQ(fit_text_box(box, fonts, &trials), (AutoFit{10.0f, 0.9f * 22.0f}));
  expect_bounded_searches(trials, 9.4f, 10.0f);

  box.minFontSize = 9.5f;  // a gain of exactly 0.5
  EXPECT_EQ(fit_text_box(box, fonts), (AutoFit{9.5f, std::nullopt}));

  TextBoxContent two_words = box_of("ab cd", 22, 1000, 9.5f, 10.0f);
  two_words.narrowWrap = true;
  trials.clear();
  (void)fit_text_box(two_words, fonts, &trials);
  for (const AutoFitTrial& t : trials) EXPECT_EQ(t.wrap_width, 22.0f);
}

TEST(AutoFit, HysteresisKeepsAPreviousSizeThatStillFits) {
  const FontManager fonts = round_fonts();
  TextBoxContent box = box_of("ab cd ef", 22, 1000, 9.5f, 10.0f);
  box.narrowWrap = true;
  box.baseFontSize = 12.0f;  // fits at 22: "ab ", "cd ", "ef" are 15 wide each
  std::vector<AutoFitTrial> trials;
  EXPECT_EQ(fit_text_box(box, fonts, &trials), (AutoFit{12.0f, std::nullopt}));
  EXPECT_EQ(trials.back(), (AutoFitTrial{12.0f, 22.0f, true}));
  // A previous narrower width is tried at the nearest candidate: 0.83 is nearest 0.8.
  box.autoFitWrapWidth = 0.83f * 22.0f;
  trials.clear();
  EXPECT_EQ(fit_text_box(box, fonts, &trials), (AutoFit{12.0f, 0.8f * 22.0f}));
  EXPECT_EQ(trials.back().wrap_width, 0.8f * 22.0f);
  // Not when a line starts with a list marker.
  TextBoxContent list = box_of("x\n\u2022 ab cd", 22, 1000, 9.5f, 10.0f);
  list.narrowWrap = true;
  list.baseFontSize = 12.0f;
  trials.clear();
  EXPECT_NE(fit_text_box(list, fonts, &trials)->base_font_size, 12.0f);
  for (const AutoFitTrial& t : trials) EXPECT_NE(t.font_size, 12.0f);
}

TEST(AutoFit, WritesTheBoxAndItsComponentWithoutMarkingIt) {
  const FontManager fonts = round_fonts();
  varkel_core::world::VoskWorld world;
  TextBoxContent box = box_of("ab", 1000, 1000, 8, 20);
  box.autoFitWrapWidth = 5.0f;
  const auto entity = world.spawn(box);
  world.dirty.clear();
  compute_auto_fit_font_size(box, entity, world, fonts);
  EXPECT_EQ(box.baseFontSize, 20.0f);
  EXPECT_FALSE(box.autoFitWrapWidth);
  EXPECT_EQ(world.get<TextBoxContent>(entity)->baseFontSize, 20.0f);
  EXPECT_FALSE(world.get<TextBoxContent>(entity)->autoFitWrapWidth);
  EXPECT_TRUE(world.dirty.is_empty());

  box.autoFit = text_box::AutoFitMode::None;
  box.baseFontSize = 33.0f;
  box.autoFitWrapWidth = 5.0f;
  compute_auto_fit_font_size(box, entity, world, fonts);
  EXPECT_EQ(box.baseFontSize, 33.0f);
  EXPECT_FALSE(box.autoFitWrapWidth);
}

}  // namespace
}  // namespace varkel_plugin_text::system
