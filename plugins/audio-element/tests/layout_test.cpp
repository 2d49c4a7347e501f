/*
 * Pins the audio card's layout, title wrapping, time labels and progress with worked values,
 * calling free functions that need no world or GPU. The last test also covers the image element's
 * card_text, which supplies the clock format and the title taken from a URL.
 */
#include <varkel_plugin_audio_element/layout.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_plugin_image_element/card_text.hpp>

namespace varkel_plugin_audio_element::layout {
namespace {

TEST(AudioLayout, HeightFollowsTheTitlesLines) {
  // A second title line adds 20.28 to the height: 95.178 becomes 115.458.
  EXPECT_NEAR(card_layout(300, 1).height, 95.178f, 1e-3f);
  EXPECT_NEAR(card_layout(300, 2).height, 115.458f, 1e-3f);
  EXPECT_NEAR(card_layout(300, 2).column_height, 56.058f, 1e-3f);
  EXPECT_EQ(chars_per_line(300), 25u);
  // No width to speak of: a layout all the same, one character a line.
  for (const float width : {0.0f, std::nanf("")}) {
    const CardLayout l = card_layout(width, 1);
    EXPECT_EQ(l.text_width, 1.0f);
    EXPECT_EQ(chars_per_line(width), 1u);
    EXPECT_TRUE(std::isfinite(l.height));
  }
}

TEST(AudioLayout, TitlesWrapAndStopAtSixLines) {
  const WrappedTitle long_word = wrap_title(std::string(30, 'x'), 25);
  EXPECT_EQ(long_word.text, std::string(25, 'x') + "\n" + std::string(5, 'x'));
  EXPECT_EQ(long_word.lines, 2u);
  // "one two" fills the seven characters exactly, and both spaces at the break are dropped.
  EXPECT_EQ(wrap_title("one two  three", 7).text, "one two\nthree");
  EXPECT_EQ(wrap_title("ab\u3000cd", 2).text, "ab\ncd") << "an ideographic space splits words";
  EXPECT_EQ(wrap_title("", 25).lines, 1u);
  const WrappedTitle nine = wrap_title("a b c d e f g h i", 1);
  EXPECT_EQ(nine.lines, 6u);
  // The ellipsis that marks the cut comes on top of the one-character limit.
  EXPECT_EQ(nine.text, "a\nb\nc\nd\ne\nf\u2026");
  // Counted in scalar values, not bytes.
  EXPECT_EQ(wrap_title("ééé", 3).lines, 1u);
  const WrappedTitle huge = wrap_title(std::string(100'000, 'y'), 25);
  EXPECT_EQ(huge.lines, 6u);
  EXPECT_TRUE(huge.text.ends_with("\u2026"));
}

TEST(AudioLayout, TimesAndProgress) {
  namespace card_text = varkel_plugin_image_element::card_text;
  EXPECT_EQ(card_text::fmt_time(-3), "00:00");
  // Seconds are cut, not rounded, so 59.99 does not show as 01:00.
  EXPECT_EQ(card_text::fmt_time(59.99f), "00:59");
  EXPECT_EQ(time_label(75, 200), "01:15 / 03:20");
  // An unknown duration of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(progress(50, 0), 0.0f);
  EXPECT_EQ(progress(150, 100), 1.0f);
  EXPECT_EQ(progress(40, 100), 0.4f);
  // The last path segment stands in for an empty title, without its query.
  EXPECT_EQ(card_text::title("", "https://h/a/track.mp3?sig=1"), "track.mp3");
  EXPECT_EQ(card_text::title("", "https://h/a/"), "");
}

}  // namespace
}  // namespace varkel_plugin_audio_element::layout
