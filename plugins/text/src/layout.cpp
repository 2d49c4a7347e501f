/*
 * Geometry helpers for laid-out text: placing points in a frame, scrolling to the caret, vertical
 * alignment and moving lines. They change nothing they are given and return new values.
 */
#include <varkel_plugin_text/layout.hpp>

#include <cmath>

#include "numeric.hpp"

namespace varkel_plugin_text::layout {

// A rotated frame uses its own origin and dy; the point is shifted by these first, then turned by
// angle and moved to pivot.
Point place(const LayoutFrame& frame, Point point) {
  if (!frame.rotated) return {point.x + frame.origin.x, point.y + frame.dy + frame.origin.y};
  const float x = point.x + frame.rotated_origin.x;
  const float y = point.y + frame.rotated_dy + frame.rotated_origin.y;
  const float c = std::cos(frame.angle);
  const float s = std::sin(frame.angle);
  return {x * c - y * s + frame.pivot.x, y * c + x * s + frame.pivot.y};
}

float caret_following_scroll(float available, float text_height, float current, float caret_y, float caret_height) {
  const float room = numeric::max_of(available, 0.0f);
  // Text that fits, within half a unit, resets the scroll. Otherwise it moves just enough: room
  // 100 and a caret at 120 of height 20 give 40.
  if (room + 0.5f >= text_height) return 0.0f;
  float scroll = current;
  if (caret_y + caret_height > room + current) {
    scroll = caret_y + caret_height - room;
  } else if (current > caret_y) {
    scroll = caret_y;
  }
  return numeric::max_of(scroll, 0.0f);
}

float vertical_alignment_offset(text_box::VerticalAlign align, float available, float text_height) {
  switch (align) {
    case text_box::VerticalAlign::Top: return 0.0f;
    // Overflowing text gets offset 0, so its top stays in place.
    case text_box::VerticalAlign::Center: return numeric::max_of(available - text_height, 0.0f) / 2.0f;
    case text_box::VerticalAlign::Bottom: return numeric::max_of(available - text_height, 0.0f);
  }
  return 0.0f;
}

std::vector<LayoutLine> shifted_lines(std::span<const LayoutLine> lines, float dy) {
  std::vector<LayoutLine> out(lines.begin(), lines.end());
  for (LayoutLine& line : out) {
    line.baseline += dy;
    for (PositionedGlyph& glyph : line.glyphs) glyph.y += dy;
  }
  return out;
}

}  // namespace varkel_plugin_text::layout
