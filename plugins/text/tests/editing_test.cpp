// Caret and selection arithmetic over hand-made layouts: one 10-wide glyph per byte of
// ASCII text (a bullet is one glyph for its three bytes), lines 10 apart.
#include <varkel_plugin_text/editing.hpp>
#include <varkel_plugin_text/selection_style.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_text::editing {
namespace {

using layout::LayoutLine;

// The line of text[start, end) at row `row`.
LayoutLine line_of(std::string_view text, std::size_t start, std::size_t end, int row,
                   std::optional<std::size_t> marker_end = std::nullopt) {
  LayoutLine line;
  line.start = start;
  line.end = end;
  line.marker_end = marker_end;
  line.ascent = 8.0f;
  line.descent = 2.0f;
  line.baseline = 8.0f + 10.0f * static_cast<float>(row);
  float x = 0.0f;
  for (std::size_t i = start; i < end;) {
    if (text[i] == '\n') break;
    const std::size_t len = text.substr(i).starts_with("\u2022") ? 3 : 1;
    line.glyphs.push_back({{}, i, x, line.baseline, 10.0f});
    x += 10.0f;
    i += len;
  }
  return line;
}

TEST(Caret, WrappedBoundaryFollowsTheFlag) {
  const std::string text = "abc def";
  const std::vector<LayoutLine> lines{line_of(text, 0, 4, 0), line_of(text, 4, 7, 1)};
  EXPECT_EQ(Cursor::find_line(4, true, lines).first, 1u);
  EXPECT_EQ(Cursor::find_line(4, false, lines).first, 0u);
  EXPECT_EQ(Cursor::find_line(99, true, lines).first, 1u);
  // Moving left onto the boundary shows the caret at the start of the lower line, moving
  // right onto it at the end of the upper one.
  const Cursor left = Cursor::prev_char(5, false, text);
  EXPECT_EQ(left, (Cursor{4, true}));
  EXPECT_EQ(Cursor::geometry(left.index, left.prefer_next_line, lines, 1.3f), (CaretRect{0, 10, 1.3f, 10}));
  const Cursor right = Cursor::next_char(3, true, text);
  EXPECT_EQ(right, (Cursor{4, false}));
  EXPECT_EQ(Cursor::geometry(right.index, right.prefer_next_line, lines, 2.0f), (CaretRect{40, 0, 2, 10}));
  EXPECT_EQ(Cursor::geometry(0, true, {}, 2.0f), (CaretRect{0, 0, 2, 20}));
  EXPECT_EQ(Cursor::next_char(7, true, text), (Cursor{7, true}));
  EXPECT_EQ(Cursor::prev_char(0, false, text), (Cursor{0, false}));
}

TEST(Caret, CharacterStepsSkipListMarkers) {
  const struct {
    std::string text;
    std::size_t from;
    bool right;
    std::size_t to;
  } cases[] = {
      {"a\n\u2022 b", 1, true, 6},   {"a\n\u2022 b", 6, false, 1}, {"x\n12. y", 1, true, 6},
      {"x\n12. y", 6, false, 1},     {"x\n1000. y", 1, true, 2},   {"x\n1000. y", 8, false, 1},
      {"\u2022 a", 4, false, 0},     {"a\u00e9b", 1, true, 3},     {"a\u00e9b", 3, false, 1},
  };
  for (const auto& c : cases) {
    const Cursor moved = c.right ? Cursor::next_char(c.from, true, c.text) : Cursor::prev_char(c.from, false, c.text);
    EXPECT_EQ(moved.index, c.to) << c.text << " from " << c.from;
    EXPECT_EQ(moved.prefer_next_line, !c.right) << c.text;
  }
}

TEST(Caret, PointsToCarets) {
  const std::string text = "a\n\u2022 bc";
  const std::vector<LayoutLine> lines{line_of(text, 0, 1, 0), line_of(text, 2, 8, 1, 6)};
  // Glyphs of line 1: bullet at x 0, space at 10, b at 20, c at 30.
  EXPECT_EQ(Cursor::from_point(lines, {24, 15}), (Cursor{6, true}));  // left of b's centre
  EXPECT_EQ(Cursor::from_point(lines, {2, 15}), (Cursor{6, true}));   // over the marker
  EXPECT_EQ(Cursor::from_point(lines, {26, 15}), (Cursor{7, true}));
  EXPECT_EQ(Cursor::from_point(lines, {99, 500}), (Cursor{8, false}));  // below the last line
  EXPECT_EQ(Cursor::from_point(lines, {99, -50}), (Cursor{1, false}));
  EXPECT_EQ(Cursor::x_position_in_line(2, lines[1]), 20.0f);  // before the marker: item start
  EXPECT_EQ(Cursor::x_position_in_line(8, lines[1]), 40.0f);

  const std::vector<LayoutLine> empty{line_of("", 0, 0, 0)};
  EXPECT_EQ(Cursor::from_point(empty, {50, 50}), (Cursor{0, true}));
  EXPECT_EQ(Cursor::from_point({}, {50, 50}), (Cursor{0, true}));
}

TEST(Selection, VerticalMoves) {
  const std::string text = "abc\ndefg";
  const std::vector<LayoutLine> lines{line_of(text, 0, 3, 0), line_of(text, 4, 8, 1)};
  const Selection at_b{{1, true}, {1, true}};
  EXPECT_EQ(Selection::move_up(at_b, lines, false), (Selection{{0, true}, {0, true}}));
  const Selection down = Selection::move_down(at_b, lines, text.size(), true);
  EXPECT_EQ(down, (Selection{{1, true}, {5, true}}));  // x 10 lands before e's centre
  EXPECT_EQ(Selection::move_down(down, lines, text.size(), false), (Selection{{8, false}, {8, false}}));
  EXPECT_EQ(Selection::move_up({{1, true}, {7, true}}, lines, true), (Selection{{1, true}, {3, false}}));
}

TEST(Selection, WordsAndRectangles) {
  const std::string text = "foo bar";
  const std::vector<LayoutLine> one{line_of(text, 0, 7, 0)};
  const auto range = [&](float x) {
    const Selection s = Selection::word_at_point(one, text, {x, 5});
    return std::pair{s.anchor.index, s.focus.index};
  };
  EXPECT_EQ(range(55), (std::pair<std::size_t, std::size_t>{4, 7}));  // over 'a'
  EXPECT_EQ(range(32), (std::pair<std::size_t, std::size_t>{0, 3}));  // left half of the space
  EXPECT_EQ(range(37), (std::pair<std::size_t, std::size_t>{4, 7}));  // right half

  const std::string lines_text = "ab\n\ncd";
  const std::vector<LayoutLine> three{line_of(lines_text, 0, 2, 0), line_of(lines_text, 3, 3, 1),
                                      line_of(lines_text, 4, 6, 2)};
  EXPECT_TRUE(Selection::geometry(3, 3, three).empty());
  // From the end of the first line: that line is not highlighted; the empty line is a
  // zero-width rectangle at x 0.
  const std::vector<SelectionRect> expected{{0, 10, 0, 10}, {0, 20, 10, 10}};
  EXPECT_EQ(Selection::geometry(5, 2, three), expected);
  EXPECT_EQ(Selection::geometry(1, 5, three).front(), (SelectionRect{10, 0, 10, 10}));
  EXPECT_EQ(Selection::x_at_index({}, 3), 0.0f);
}

TEST(SelectionStyle, ReportsOnlyChanges) {
  components::TextBoxContent box = components::TextBoxContent(100.0f).with_text("ab");
  box.selectionStyle = text_box::SpanStyle{};
  box.selectionStyleChanged = true;
  EXPECT_FALSE(system::update_selection_style_state(box));  // not editing: cleared
  EXPECT_FALSE(box.selectionStyle);
  EXPECT_FALSE(box.selectionStyleChanged);

  box.isEditing = true;
  EXPECT_TRUE(system::update_selection_style_state(box));
  EXPECT_TRUE(box.selectionStyleChanged);
  EXPECT_FALSE(system::update_selection_style_state(box));
  EXPECT_FALSE(box.selectionStyleChanged);

  text_box::SpanStyle bold;
  bold.bold = true;
  box.pendingStyle = bold;  // replaces the style of a collapsed selection
  EXPECT_TRUE(system::update_selection_style_state(box));
  EXPECT_EQ(box.selectionStyle, bold);
  box.selection.focus.index = 2;  // no longer collapsed: the text's style again
  EXPECT_TRUE(system::update_selection_style_state(box));
  EXPECT_FALSE(box.selectionStyle->bold);
}

}  // namespace
}  // namespace varkel_plugin_text::editing
