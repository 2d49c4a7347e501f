#pragma once
// The player card's layout: every measure a fixed share of the card's width W, except its
// height, which grows with the title's lines (one to six). Positions are from the card's
// top-left corner, x to the right and y downwards, in the card's local units.
#include <cstddef>
#include <string>
#include <string_view>

#include <varkel_core/vec2.hpp>

namespace varkel_plugin_audio_element::layout {

inline constexpr std::size_t kMaxTitleLines = 6;

struct CardLayout {
  float width = 0.0f;
  float pad = 0.0f;       // 0.06 W
  float radius = 0.0f;    // the button's, 0.058 W
  float bar_half = 0.0f;  // 0.014 W
  float gap_bar = 0.0f;   // 0.05 W
  float text_left = 0.0f;
  float title_size = 0.0f;
  float text_width = 0.0f;  // at least 1
  float time_size = 0.0f;
  float line_gap = 0.0f;
  float title_block = 0.0f;
  float column_height = 0.0f;
  float height = 0.0f;
  float content_height = 0.0f;
  varkel_core::Vec2 button_centre;
  float column_top = 0.0f;
  float bar_y = 0.0f;    // the bar's centre line
  float bar_len = 0.0f;  // at least 1
};

// How many characters a title line of a card W wide holds: at least 1.
[[nodiscard]] std::size_t chars_per_line(float width);
[[nodiscard]] CardLayout card_layout(float width, std::size_t title_lines);

struct WrappedTitle {
  std::string text;  // lines joined by line feeds
  std::size_t lines = 1;
};

// Words (split at any Unicode white space) filled into lines of at most `per_line` scalar
// values, a longer word cut; at most six lines kept, the sixth ending in "…" when more were
// cut off. An empty title is one empty line.
[[nodiscard]] WrappedTitle wrap_title(std::string_view title, std::size_t per_line);

// position / duration within [0, 1]; 0 while the duration is 0.01 s or less.
[[nodiscard]] float progress(float position, float duration);
// "01:15 / 03:20".
[[nodiscard]] std::string time_label(float position, float duration);

}  // namespace varkel_plugin_audio_element::layout
