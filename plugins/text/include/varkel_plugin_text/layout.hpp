#pragma once
// What laying out a text box produces, in the box entity's local space (x right, y down,
// board units); text positions are byte offsets into the plain-text projection. Also where
// a layout point lands among the box's children, and how far clipped text scrolls to keep
// the caret in view. Plain values and pure functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::layout {

using text_box::SpanStyle;

struct PositionedGlyph {
  // The grapheme's style as an index into its layout's `styles`: a box holds a glyph per
  // character, and a style of its own in each would multiply the memory of every layout.
  std::uint32_t style = 0;
  std::size_t byte_pos = 0;
  float x = 0.0f;  // pen position of the left edge
  float y = 0.0f;  // baseline
  float advance = 0.0f;
  friend bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

struct LayoutLine {
  std::optional<std::size_t> marker_end;  // line start + marker length, when the line opens with one
  std::vector<PositionedGlyph> glyphs;    // one per grapheme cluster
  std::size_t start = 0;
  std::size_t end = 0;
  float baseline = 0.0f;
  float full_width = 0.0f;     // trailing whitespace included
  float trimmed_width = 0.0f;  // without it
  float ascent = 0.0f;         // caret top to baseline
  float descent = 0.0f;        // caret below the baseline
  float x = 0.0f;              // left edge
  friend bool operator==(const LayoutLine&, const LayoutLine&) = default;
};

struct LayoutResult {
  std::vector<LayoutLine> lines;  // never empty after a layout
  float content_height = 0.0f;    // text height plus twice the padding
  float layout_width = 0.0f;      // inner width, at least 0; 0 without text
  std::vector<SpanStyle> styles;  // the glyphs' styles: first the default style, then each span's
  friend bool operator==(const LayoutResult&, const LayoutResult&) = default;
};

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Point&, const Point&) = default;
};

// Where layout coordinates land among the box's children.
struct LayoutFrame {
  Point origin;     // where layout (0, 0) lies, unrotated
  float dy = 0.0f;  // vertical alignment minus scroll
  bool rotated = false;
  float angle = 0.0f;
  float rotated_dy = 0.0f;
  Point rotated_origin;
  Point pivot;
  std::optional<std::pair<float, float>> clip;  // (top, bottom), compared with layout y + dy
  float width = 0.0f;
  float height = 0.0f;  // the final box height
};

[[nodiscard]] Point place(const LayoutFrame& frame, Point point);

// The scroll that keeps the caret box (top y, height) of the focus visible in `available`
// height (below 0 counts as 0) over text of `text_height`, from the current scroll; 0 when
// the text fits.
[[nodiscard]] float caret_following_scroll(float available, float text_height, float current, float caret_y,
                                           float caret_height);

// How far text of `text_height` moves down to sit at the alignment within `available`.
[[nodiscard]] float vertical_alignment_offset(text_box::VerticalAlign align, float available, float text_height);

// The lines with every baseline and glyph moved down by dy.
[[nodiscard]] std::vector<LayoutLine> shifted_lines(std::span<const LayoutLine> lines, float dy);

}  // namespace varkel_plugin_text::layout
