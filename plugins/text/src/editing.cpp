/*
 * Maps between byte offsets in the text, caret positions and points in the laid-out lines, and
 * builds caret moves and selections on top of that. A cursor is a byte offset plus a flag that
 * picks the line when the offset is both the end of one line and the start of the next. Vertical
 * moves go from offset to x on the current line, then from x back to an offset on the neighbouring
 * line. List markers are part of the text, but the caret is kept out of them by the line's
 * marker_end and by the steps over characters.
 */
#include <varkel_plugin_text/editing.hpp>

#include <algorithm>

#include "graphemes.hpp"

namespace varkel_plugin_text::editing {

namespace {

bool is_caret_space(char byte) { return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' '; }
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The x of the first glyph at or after index, else the right edge of the last glyph.
float x_of_first_at_or_after(std::span<const PositionedGlyph> glyphs, std::size_t index) {
  for (const PositionedGlyph& glyph : glyphs) {
    if (glyph.byte_pos >= index) return glyph.x;
  }
  return glyphs.back().x + glyphs.back().advance;
}

float centre(const PositionedGlyph& glyph) { return glyph.x + glyph.advance / 2.0f; }

}  // namespace

// The lines must not be empty. For lines covering 0..5 and 5..9, offset 5 is on the second line if
// prefer_next_line is set and on the first otherwise. An offset that no line holds falls to the
// last line.
std::pair<std::size_t, const LayoutLine*> Cursor::find_line(std::size_t index, bool prefer_next_line,
                                                            std::span<const LayoutLine> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LayoutLine& line = lines[i];
    if (line.start <= index && index < line.end) return {i, &line};
    if (index == line.end) {
      if (prefer_next_line && i + 1 < lines.size() && lines[i + 1].start == index) return {i + 1, &lines[i + 1]};
      return {i, &line};
    }
  }
  return {lines.size() - 1, &lines.back()};
}

float Cursor::x_position_in_line(std::size_t index, const LayoutLine& line) {
  if (line.glyphs.empty()) return line.x;
  // A caret on or before a marker is drawn at the start of the item's text.
  if (line.marker_end && index <= *line.marker_end) return x_of_first_at_or_after(line.glyphs, *line.marker_end);
  return x_of_first_at_or_after(line.glyphs, index);
}

Cursor Cursor::find_position_in_line(const LayoutLine& line, float x) {
  if (line.glyphs.empty()) return {line.marker_end.value_or(line.start), true};
  if (line.marker_end) {
    // The first glyph after the marker sets the threshold: a point left of its centre, the marker
    // included, puts the caret where the item's text begins.
    const auto first = std::find_if(line.glyphs.begin(), line.glyphs.end(),
                                    [&](const PositionedGlyph& g) { return g.byte_pos >= *line.marker_end; });
    const float threshold =
        first != line.glyphs.end() ? centre(*first) : line.glyphs.back().x + line.glyphs.back().advance;
    if (x < threshold) return {*line.marker_end, true};
  }
  for (const PositionedGlyph& glyph : line.glyphs) {
    if (line.marker_end && glyph.byte_pos < *line.marker_end) continue;
    // A point left of a glyph's centre goes before it. With x 10 and advance 8 the centre is 14,
    // so 12 lands before the glyph and 15 goes on to the next.
    if (centre(glyph) > x) return {glyph.byte_pos, true};
  }
  // The false flag keeps the caret at the end of this line when the next line starts at the same
  // offset.
  return {line.end, false};
}

Cursor Cursor::from_point(std::span<const LayoutLine> lines, Point point) {
  if (lines.empty()) return {0, true};
  // Takes the first line whose bottom edge is not above the point, so the lines must run from top
  // to bottom. A point above the text hits the first line, one below it the last.
  const auto hit = std::find_if(lines.begin(), lines.end(),
                                [&](const LayoutLine& line) { return point.y <= line.baseline + line.descent; });
  return find_position_in_line(hit != lines.end() ? *hit : lines.back(), point.x);
}

CaretRect Cursor::geometry(std::size_t index, bool prefer_next_line, std::span<const LayoutLine> lines, float width) {
  // Without lines there are no font metrics to use, so the caret gets a fixed height of 20.
  if (lines.empty()) return {0.0f, 0.0f, width, 20.0f};
  const LayoutLine& line = *find_line(index, prefer_next_line, lines).second;
  return {x_position_in_line(index, line), line.baseline - line.ascent, width, line.ascent + line.descent};
}

Cursor Cursor::next_char(std::size_t index, bool prefer_next_line, std::string_view text) {
  if (index >= text.size()) return {index, prefer_next_line};
  const std::size_t boundary = index + graphemes::decode_at(text, index).len;
  if (boundary > text.size()) return {text.size(), false};
  if (text[index] == '\n') {
    const std::string_view after = text.substr(boundary);
    // The bullet takes three bytes in UTF-8 and the space one, hence the 4.
    if (after.starts_with("\u2022 ")) return {boundary + 4, false};
    // Five bytes are enough for three digits, a dot and a space. For "12. " p is 2, so the caret
    // lands 4 bytes after the line feed.
    const std::size_t p = after.substr(0, 5).find(". ");
    if (p != std::string_view::npos && p >= 1 && p < 4 && all_digits(after.substr(0, p))) {
      return {boundary + p + 2, false};
    }
  }
  return {boundary, false};
}

Cursor Cursor::prev_char(std::size_t index, bool prefer_next_line, std::string_view text) {
  if (index == 0) return {index, prefer_next_line};
  index = std::min(index, text.size());
  const std::size_t lf = text.substr(0, index).rfind('\n');
  const std::size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
  const std::string_view segment = text.substr(line_start, index - line_start);
  // all_digits is true for an empty string, so the size check keeps a bare ". " from passing as a
  // marker.
  const bool behind_marker = segment == "\u2022 " || (segment.ends_with(". ") && segment.size() > 2 &&
                                                      all_digits(segment.substr(0, segment.size() - 2)));
  // Steps over the marker and the line feed together. In "a\n12. b", offset 6 goes to 1, the end
  // of the line above.
  if (behind_marker) return {line_start > 0 && text[line_start - 1] == '\n' ? line_start - 1 : line_start, true};
  std::size_t previous = index - 1;
  while (previous > 0 && is_continuation(text[previous])) --previous;
  return {previous, true};
}

Selection Selection::move_up(const Selection& selection, std::span<const LayoutLine> lines, bool extend) {
  const auto [number, line] = Cursor::find_line(selection.focus.index, selection.focus.prefer_next_line, lines);
  // On the first line the move goes to the start of the text.
  Cursor focus{0, true};
  if (number > 0) {
    // The x comes from the present focus, so the column is not remembered across several moves.
    focus = Cursor::find_position_in_line(lines[number - 1], Cursor::x_position_in_line(selection.focus.index, *line));
  }
  return {extend ? selection.anchor : focus, focus};
}

Selection Selection::move_down(const Selection& selection, std::span<const LayoutLine> lines,
                               std::size_t text_length, bool extend) {
  const auto [number, line] = Cursor::find_line(selection.focus.index, selection.focus.prefer_next_line, lines);
  // On the last line the move goes to the end of the text.
  Cursor focus{text_length, false};
  if (number + 1 < lines.size()) {
    focus = Cursor::find_position_in_line(lines[number + 1], Cursor::x_position_in_line(selection.focus.index, *line));
  }
  return {extend ? selection.anchor : focus, focus};
}

Selection Selection::word_at_point(std::span<const LayoutLine> lines, std::string_view text, Point point) {
  const std::size_t index = std::min(text.size(), Cursor::from_point(lines, point).index);
  // Comparing single bytes works in UTF-8, because bytes of longer characters never equal an ASCII
  // space. In "one two", offset 5 grows to 4..7, and offset 3, right after a word, selects that
  // word.
  std::size_t start = index;
  while (start > 0 && !is_caret_space(text[start - 1])) --start;
  std::size_t end = index;
  while (end < text.size() && !is_caret_space(text[end])) ++end;
  return {{start, true}, {end, false}};
}

std::vector<SelectionRect> Selection::geometry(std::size_t a, std::size_t b, std::span<const LayoutLine> lines) {
  std::vector<SelectionRect> rects;
  if (a == b) return rects;
  const std::size_t lo = std::min(a, b);
  const std::size_t hi = std::max(a, b);
  for (const LayoutLine& line : lines) {
    // Both ends are exclusive, so a line that only touches the selection gets no rectangle.
    if (!(line.end > lo && line.start < hi)) continue;
    const float x0 = x_at_index(line.glyphs, std::max(lo, line.start));
    const float x1 = x_at_index(line.glyphs, std::min(line.end, hi));
    rects.push_back({x0, line.baseline - line.ascent, x1 - x0, line.ascent + line.descent});
  }
  return rects;
}

float Selection::x_at_index(std::span<const PositionedGlyph> glyphs, std::size_t index) {
  if (glyphs.empty()) return 0.0f;
  return x_of_first_at_or_after(glyphs, index);
}

}  // namespace varkel_plugin_text::editing
