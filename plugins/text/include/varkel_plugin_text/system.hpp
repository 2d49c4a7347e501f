#pragma once
// The drawable pieces a text box layout is cut into: runs of equally styled graphemes,
// span backgrounds and emoji.
#include <string>

#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::system {

using text_box::Rgba;
using text_box::SpanStyle;

// Consecutive graphemes of one line with one style.
struct TextSegment {
  std::string text;
  std::string font_id;  // the run's effective font
  SpanStyle style;
  Rgba base_color{};    // the box's colour
  float x = 0.0f;
  float baseline = 0.0f;
  float width = 0.0f;
  float font_size = 0.0f;
  friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

// The background behind a run or an emoji whose style has one.
struct BgRect {
  Rgba color{};
  float cx = 0.0f;
  float cy = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const BgRect&, const BgRect&) = default;
};

// An emoji drawn as an icon of the emoji atlas, a square of side `size`.
struct EmojiSegment {
  std::string icon;
  float cx = 0.0f;
  float cy = 0.0f;
  float size = 0.0f;
  friend bool operator==(const EmojiSegment&, const EmojiSegment&) = default;
};

}  // namespace varkel_plugin_text::system
