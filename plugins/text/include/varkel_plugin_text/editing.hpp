#pragma once
// The caret and the selection of a text box, as byte offsets into the plain-text
// projection of its content, and their arithmetic over the box's cached layout: caret to
// line and x, point to caret, one character or one line further, word under a point and
// the rectangles that highlight a selection. Pure functions; lines are never empty.
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_plugin_text/layout.hpp>

namespace varkel_plugin_text::editing {

using layout::LayoutLine;
using layout::Point;
using layout::PositionedGlyph;

struct CaretRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const CaretRect&, const CaretRect&) = default;
};
using SelectionRect = CaretRect;

struct Cursor {
  std::size_t index = 0;  // on a UTF-8 character boundary
  // Where the caret shows when the index ends one wrapped line and starts the next: true
  // at the start of the next.
  bool prefer_next_line = true;

  // (line number, line); the last line when none holds the index.
  [[nodiscard]] static std::pair<std::size_t, const LayoutLine*> find_line(std::size_t index, bool prefer_next_line,
                                                                           std::span<const LayoutLine> lines);
  [[nodiscard]] static float x_position_in_line(std::size_t index, const LayoutLine& line);
  [[nodiscard]] static Cursor find_position_in_line(const LayoutLine& line, float x);
  [[nodiscard]] static Cursor from_point(std::span<const LayoutLine> lines, Point point);
  [[nodiscard]] static CaretRect geometry(std::size_t index, bool prefer_next_line, std::span<const LayoutLine> lines,
                                          float width);
  // One character right; into a list item past its marker.
  [[nodiscard]] static Cursor next_char(std::size_t index, bool prefer_next_line, std::string_view text);
  // One character left; from just behind a marker to the end of the previous line.
  [[nodiscard]] static Cursor prev_char(std::size_t index, bool prefer_next_line, std::string_view text);

  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// The focus is the caret; collapsed when both indexes are equal.
struct Selection {
  Cursor anchor;
  Cursor focus;

  [[nodiscard]] static Selection move_up(const Selection& selection, std::span<const LayoutLine> lines, bool extend);
  [[nodiscard]] static Selection move_down(const Selection& selection, std::span<const LayoutLine> lines,
                                           std::size_t text_length, bool extend);
  [[nodiscard]] static Selection word_at_point(std::span<const LayoutLine> lines, std::string_view text, Point point);
  [[nodiscard]] static std::vector<SelectionRect> geometry(std::size_t a, std::size_t b,
                                                           std::span<const LayoutLine> lines);
  [[nodiscard]] static float x_at_index(std::span<const PositionedGlyph> glyphs, std::size_t index);

  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace varkel_plugin_text::editing
