// The rich-text model: projection, styled ranges, rebuilding after edits, styling, lists
// and HTML.
#include <varkel_plugin_text/text_box.hpp>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/utf8.hpp>

namespace varkel_plugin_text::text_box {
namespace {

// A style changed from the default by `set`.
template <class F>
SpanStyle styled(F set) {
  // Starts from the default style, so a test names just the fields it cares about and the rest
  // compare equal to plain text.
  SpanStyle s;
  set(s);
  return s;
}
SpanStyle bold() { return styled([](SpanStyle& s) { s.bold = true; }); }
SpanStyle italic() { return styled([](SpanStyle& s) { s.italic = true; }); }

// The item has indent 0 and no keys of other writers. Tests about either build the ListItem
// themselves.
ListItem item(std::string text) { return ListItem{{TextSpan::plain(std::move(text))}, 0, {}}; }

// 'Intro', bullets 'a' 'b', numbered 'x' 'y'.
RichContent mixed() {
  // Has a paragraph and both kinds of list side by side, so markers of different length meet in
  // one text.
  RichContent c;
  c.blocks.push_back(ContentBlock::paragraph("Intro"));
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {item("a"), item("b")}));
  c.blocks.push_back(ContentBlock::list(BlockKind::NumberedList, {item("x"), item("y")}));
  return c;
}

// Offsets are bytes of the projected text, and a bullet takes three bytes plus a space. "Intro"
// and its line feed fill 0 to 6, the bullet items 6 to 12 and 12 to 18, so "x" stands after "1. "
// at 21.
TEST(Projection, MarkersAndLineFeedsCountInOffsets) {
  const RichContent c = mixed();
  const std::string text = c.to_plain_text();
  EXPECT_EQ(text, "Intro\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n1. x\n2. y");
  EXPECT_EQ(text.size(), 27U);
  const auto ranges = c.styled_spans_with_ranges();
  ASSERT_EQ(ranges.size(), 5U);
  EXPECT_EQ(ranges[3].start, 21U);
  EXPECT_EQ(ranges[3].end, 22U);
  // An empty range would hold no text, so none may be reported.
  for (const auto& r : ranges) EXPECT_LT(r.start, r.end);
}

// An item's own trailing line feed serves as the separator, so none is added after it. The first
// item fills 0 to 6, the empty one is its marker 6 to 10 plus a separator, and the third marker
// starts at 11, which puts "b" at 15.
TEST(Projection, ItemEndingInLineFeedIsFollowedDirectlyByTheNextMarker) {
  RichContent c;
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {item("a\n"), item(""), item("b")}));
  // An empty item does not end with a line feed, so the third marker gets one.
  EXPECT_EQ(c.to_plain_text(), "\xE2\x80\xA2 a\n\xE2\x80\xA2 \n\xE2\x80\xA2 b");
  const auto ranges = c.styled_spans_with_ranges();
  // The empty item has a marker in the text but no range.
  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_EQ(ranges[1].start, 15U);
}

TEST(Projection, NumberedMarkerLengthFollowsItsDigits) {
  // Ten items are the fewest that give a marker with two digits.
  std::vector<ListItem> items(10, item("t"));
  RichContent c;
  c.blocks.push_back(ContentBlock::list(BlockKind::NumberedList, items));
  const auto ranges = c.styled_spans_with_ranges();
  // Nine items of "N. t" and a line feed, then "10. " before the tenth text.
  EXPECT_EQ(ranges[9].start, 9U * 5U + 4U);
}

// The two builders differ on an empty text: from_plain keeps one empty span, from_text_with_spans
// a paragraph without spans. Both return one block, so there is always a place to type.
TEST(Building, EmptyTexts) {
  const auto plain = RichContent::from_plain("");
  ASSERT_EQ(plain.blocks.size(), 1U);
  EXPECT_EQ(plain.blocks[0].spans, std::vector{TextSpan::plain("")});
  const auto rebuilt = RichContent::from_text_with_spans("", {});
  ASSERT_EQ(rebuilt.blocks.size(), 1U);
  EXPECT_TRUE(rebuilt.blocks[0].spans.empty());
  // A trailing line feed opens a second, empty paragraph.
  EXPECT_EQ(RichContent::from_plain("a\n").blocks.size(), 2U);
  // Lines are split at the line feed alone. The carriage return stays in the text, which keeps
  // byte offsets equal to those of the input.
  EXPECT_EQ(RichContent::from_plain("a\r\nb").blocks[0].spans[0].text, "a\r");
}

// The number in a line type is the length of the marker in bytes: 3 + 1 for a bullet and its
// space, 2 + 1 + 1 for "12. ". A numbered marker needs digits at the start of the line, one dot
// and then a space. Anything else is an ordinary line with the default type.
TEST(Building, LineTypes) {
  struct Case {
    std::string line;
    LineType type;
  };
  for (const auto& [line, type] : std::vector<Case>{
           {"\xE2\x80\xA2 x", {LineKind::Bullet, 4}},
           {"12. text", {LineKind::Numbered, 4}},
           {"1.5. text", {}},
           {". x", {}},
           {"1.x", {}},
           {"a1. x", {}},
           {"\xE2\x80\xA2x", {}},
       }) {
    EXPECT_EQ(detect_line_type(line), type) << line;
  }
  const auto c = RichContent::from_text_with_spans("12. text", {});
  ASSERT_EQ(c.blocks.size(), 1U);
  EXPECT_EQ(c.blocks[0].kind, BlockKind::NumberedList);
  // The marker is cut off the text. It lives on only in the kind of the block.
  EXPECT_EQ(c.blocks[0].items[0].spans, std::vector{TextSpan::plain("text")});
}

// Neighbouring lines of one kind share a list. The empty line becomes a paragraph without spans
// and so keeps "c" out of the list of "a" and "b".
TEST(Building, ListsSplitOnKindChangesAndEmptyLines) {
  const auto c = RichContent::from_text_with_spans("1. x\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n\n\xE2\x80\xA2 c", {});
  ASSERT_EQ(c.blocks.size(), 4U);
  EXPECT_EQ(c.blocks[0].kind, BlockKind::NumberedList);
  EXPECT_EQ(c.blocks[1].kind, BlockKind::BulletList);
  EXPECT_EQ(c.blocks[1].items.size(), 2U);
  EXPECT_EQ(c.blocks[2], ContentBlock::paragraph_of({}));
  EXPECT_EQ(c.blocks[3].kind, BlockKind::BulletList);
}

TEST(Building, ClippedRangesSortStablyAndEqualNeighboursMerge) {
  const std::string text = "abcdef";
  // Out of order, one with the default style, one reaching past the end.
  const std::vector<StyledRange> ranges{{4, 9, bold()}, {0, 2, bold()}, {2, 3, {}}, {3, 4, bold()}};
  // Clipped to 1 to 6 and sorted, the ranges give "b" bold, "c" plain, "d" bold and "ef" bold. The
  // last two touch and are equal, so they become the single span "def".
  const auto spans = extract_spans_for_range(text, 1, 6, ranges);
  EXPECT_EQ(spans, (std::vector{TextSpan::with_style("b", bold()), TextSpan::plain("c"),
                                TextSpan::with_style("def", bold())}));
  // An empty stretch gives no span, not an empty one.
  EXPECT_TRUE(extract_spans_for_range(text, 3, 3, ranges).empty());
  // Text that no range covers still comes out, in the default style.
  EXPECT_EQ(extract_spans_for_range(text, 0, 6, {}), std::vector{TextSpan::plain("abcdef")});
}

struct EditCase {
  const char* name;
  std::vector<StyledRange> before;  // over "ab\ncd"
  // Both count bytes of the old text.
  std::size_t start, removed;
  std::string inserted;
  // Offsets here are those of the edited text.
  std::vector<StyledRange> after;
};

// Typed text goes on in the style to its left. At offset 1 between bold and italic it becomes
// bold, and at the start of the text or after an unstyled line feed it stays plain even if a
// styled range begins there. Ranges behind the edit move by the difference in length.
TEST(ApplyEdit, InsertedTextTakesTheStyleEndingAtOrHoldingTheStart) {
  const std::string text = "ab\ncd";
  for (const auto& c : std::vector<EditCase>{
           {"after bold", {{0, 2, bold()}}, 2, 0, "X", {{0, 3, bold()}}},
           {"at text start", {{0, 2, bold()}}, 0, 0, "X", {{1, 3, bold()}}},
           {"at line start", {{3, 5, bold()}}, 3, 0, "X", {{4, 6, bold()}}},
           {"inside bold", {{0, 2, bold()}}, 1, 0, "X", {{0, 3, bold()}}},
           {"boundary bold|italic", {{0, 1, bold()}, {1, 2, italic()}}, 1, 0, "X", {{0, 2, bold()}, {2, 3, italic()}}},
           {"delete a whole span", {{0, 1, bold()}, {1, 2, italic()}}, 0, 1, "", {{0, 1, italic()}}},
           {"delete across two", {{0, 1, bold()}, {1, 2, italic()}, {3, 5, italic()}}, 1, 3, "",
            {{0, 1, bold()}, {1, 2, italic()}}},
       }) {
    std::string after = text;
    after.replace(c.start, c.removed, c.inserted);
    // apply_edit gets the position, both lengths and the finished text, not the inserted string.
    // The lengths and the text must describe the same edit, which is why both come from the one
    // replace above.
    const auto rebuilt = RichContent::from_text_with_spans(text, c.before).apply_edit(c.start, c.removed,
                                                                                      c.inserted.size(), after);
    EXPECT_EQ(rebuilt.to_plain_text(), after) << c.name;
    // Ranges as the rebuilt content reports them, with unstyled gaps left out.
    std::vector<StyledRange> styled;
    for (const auto& r : rebuilt.styled_spans_with_ranges()) {
      // Plain spans are reported with a default style. They are dropped here so that the cases
      // need to list styled text only.
      if (!(r.style == SpanStyle{})) styled.push_back(r);
    }
    EXPECT_EQ(styled, c.after) << c.name;
  }
}

// "• a" takes 5 bytes and the line feed one, so "b" is at 6. Once "1. " stands before it, the line
// turns into a numbered item, while the bullet item keeps its indent of 3, which the plain text
// does not show.
TEST(ApplyEdit, TypingAMarkerMakesAnItemAndLeavesTheListBeforeIt) {
  RichContent c;
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {ListItem{{TextSpan::plain("a")}, 3, {}}}));
  c.blocks.push_back(ContentBlock::paragraph("b"));
  const std::string before = c.to_plain_text();
  std::string after = before;
  // Six is a byte offset. The bullet before it takes three bytes.
  after.insert(6, "1. ");
  const auto rebuilt = c.apply_edit(6, 0, 3, after);
  ASSERT_EQ(rebuilt.blocks.size(), 2U);
  EXPECT_EQ(rebuilt.blocks[0].items[0].indentLevel, 3);
  EXPECT_EQ(rebuilt.blocks[1].kind, BlockKind::NumberedList);
  EXPECT_EQ(rebuilt.blocks[1].items[0].spans, std::vector{TextSpan::plain("b")});
}

// 'Intro' (a key of its own), bullets 'a' 'b' 'c' at indents 0, 1 and 2 (keys on the list
// and the first item), numbered 'x' at indent 1.
RichContent outline() {
  // Gives each place that can hold foreign keys or an indent a value of its own, so that a lost or
  // moved one shows up in structure().
  RichContent c;
  c.blocks.push_back(ContentBlock::paragraph("Intro"));
  c.blocks[0].extra = Json{{"align", "center"}};
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList,
                                        {ListItem{{TextSpan::plain("a")}, 0, Json{{"checked", true}}},
                                         ListItem{{TextSpan::plain("b")}, 1, {}},
                                         ListItem{{TextSpan::plain("c")}, 2, {}}}));
  c.blocks[1].extra = Json{{"listStyle", "dash"}};
  c.blocks.push_back(ContentBlock::list(BlockKind::NumberedList, {ListItem{{TextSpan::plain("x")}, 1, {}}}));
  return c;
}

// The block structure of a content as text: one line per paragraph ("p" and its text) or
// item ("•" or "#", its indent, its text), other writers' keys after them.
std::string structure(const RichContent& c) {
  // Shows what to_plain_text() leaves out: indents, the limits of each list and the extra keys.
  // Two contents with the same plain text can differ here.
  std::string out;
  const auto text = [](const std::vector<TextSpan>& spans) {
    std::string t;
    for (const auto& span : spans) t += span.text;
    return t;
  };
  // A null value prints nothing, so a line ends in keys only where some are set.
  const auto keys = [](const Json& extra) { return extra.is_null() ? std::string() : " " + extra.dump(); };
  for (const auto& block : c.blocks) {
    if (!block.is_list()) {
      out += "p " + text(block.spans) + keys(block.extra) + "\n";
      continue;
    }
    out += (block.kind == BlockKind::BulletList ? "list•" : "list#") + keys(block.extra) + "\n";
    for (const auto& item : block.items) {
      out += " " + std::to_string(item.indentLevel) + " " + text(item.spans) + keys(item.extra) + "\n";
    }
  }
  return out;
}

// Each edit changes the lines it touches; the other paragraphs and items keep their
// indents, lists and keys.
TEST(ApplyEdit, AnEditChangesOnlyTheLinesItTouches) {
  const std::string bullet = "\xE2\x80\xA2 ";
  const std::string text = outline().to_plain_text();  // Intro\n• a\n• b\n• c\n1. x
  struct Case {
    const char* name;
    std::size_t start, removed;
    std::string inserted;
    std::string expected;
  };
  // Each letter occurs once in the text and not in "Intro", so the first match is the item itself.
  // The offsets are 10, 16, 22 and 27.
  const std::size_t a = text.find('a'), b = text.find('b'), c = text.find('c'), x = text.find('x');
  // For the join, b - a - 1 is 5 bytes: the line feed, the bullet and its space. Removing a marker
  // starts the same four marker bytes before the letter.
  for (const auto& k : std::vector<Case>{
           {"typed into the first item", a + 1, 0, "X",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 aX {\"checked\":true}\n 1 b\n 2 c\n"
            "list#\n 1 x\n"},
           {"typed into the paragraph", 0, 0, "X",
            "p XIntro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 a {\"checked\":true}\n 1 b\n 2 c\n"
            "list#\n 1 x\n"},
           {"typed into the numbered item", x + 1, 0, "X",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 a {\"checked\":true}\n 1 b\n 2 c\n"
            "list#\n 1 xX\n"},
           {"two items joined", a + 1, b - a - 1, "",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 ab {\"checked\":true}\n 2 c\n"
            "list#\n 1 x\n"},
           {"lines pasted into an item", b + 1, 0, "q\n" + bullet + "r",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 a {\"checked\":true}\n 1 bq\n 1 r\n"
            " 2 c\nlist#\n 1 x\n"},
           {"a marker deleted", b - bullet.size(), bullet.size(), "",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 a {\"checked\":true}\np b\n"
            "list• {\"listStyle\":\"dash\"}\n 2 c\nlist#\n 1 x\n"},
           {"a line feed typed after the last bullet", c + 1, 0, "\n",
            "p Intro {\"align\":\"center\"}\nlist• {\"listStyle\":\"dash\"}\n 0 a {\"checked\":true}\n 1 b\n 2 c\n"
            "p \nlist#\n 1 x\n"},
       }) {
    std::string after = text;
    after.replace(k.start, k.removed, k.inserted);
    const RichContent edited = outline().apply_edit(k.start, k.removed, k.inserted.size(), after);
    // The first check holds the content to the edited text, the second to its structure. Either
    // alone would let an error in the other pass.
    EXPECT_EQ(edited.to_plain_text(), after) << k.name;
    EXPECT_EQ(structure(edited), k.expected) << k.name;
  }
}

// The range runs over the line feed and markers between the items. These are not stored as spans,
// so they take no style and the blocks stay as they are. The end is exclusive: "c" begins there
// and stays plain.
TEST(Styles, RangeStylingKeepsTheBlocks) {
  RichContent c = outline();
  const std::string text = c.to_plain_text();
  c.apply_style_to_range(text.find('a'), text.find('c'), [](SpanStyle s) { s.bold = true; return s; });
  EXPECT_EQ(c.to_plain_text(), text);
  EXPECT_EQ(structure(c), structure(outline()));
  EXPECT_EQ(c.blocks[1].items[0].spans, std::vector{TextSpan::with_style("a", bold())});
  EXPECT_EQ(c.blocks[1].items[1].spans, std::vector{TextSpan::with_style("b", bold())});
  EXPECT_EQ(c.blocks[1].items[2].spans, std::vector{TextSpan::plain("c")});
}

// In UTF-8 a byte of the form 10xxxxxx continues a character, and the mask 0xC0 picks out those
// two bits. The end of the text counts as a boundary, and an offset past it does not.
bool on_boundary(const std::string& text, std::size_t offset) {
  return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Random edits at character boundaries beside combining marks, emoji with modifiers and
// Cyrillic: the projection is always the edited text and every range stays on boundaries.
TEST(ApplyEdit, RandomEditsKeepTheProjectionAndCharacterBoundaries) {
  // The line feed and the bullet marker are in the pool so that edits keep making, joining and
  // breaking list items, not just changing words.
  const std::vector<std::string> pool{"e\xCC\x81", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xD0\x96", "a", " ", "\n",
                                      "\xE2\x80\xA2 "};
  // The fixed seed makes a failing step repeatable. The engine's sequence is set by the standard
  // and is reduced with a plain remainder, so it is the same on every platform.
  std::mt19937 rng(49);
  RichContent c = RichContent::from_plain("e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xD0\x96 ab");
  // Three bytes cover "e" and its combining accent, so a style begins and ends around a character
  // of two code points.
  c.apply_style_to_range(0, 3, [](SpanStyle s) { s.bold = true; return s; });
  // Items ending in a line feed are followed by the next marker directly.
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {ListItem{{TextSpan::plain("p\n")}, 1, {}},
                                                                ListItem{{TextSpan::plain("q")}, 2, {}}, item("\n")}));
  c.blocks.push_back(ContentBlock::list(BlockKind::NumberedList, {item("r")}));
  for (int step = 0; step < 400; ++step) {
    const std::string text = c.to_plain_text();
    // Boundaries are those of code points, not of what a reader sees as one character. An edit may
    // therefore part an accent from its letter.
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (on_boundary(text, i)) boundaries.push_back(i);
    }
    std::size_t a = boundaries[rng() % boundaries.size()];
    std::size_t b = boundaries[rng() % boundaries.size()];
    if (a > b) std::swap(a, b);
    // About a third of the steps remove nothing. Together with an empty insertion this also covers
    // an edit that changes nothing at all.
    if (rng() % 3 == 0) b = a;
    const std::string inserted = rng() % 4 == 0 ? "" : pool[rng() % pool.size()];
    std::string after = text;
    after.replace(a, b - a, inserted);
    // The result is the input of the next step, so a small error in the blocks is carried on and
    // shows up in a later projection.
    c = c.apply_edit(a, b - a, inserted.size(), after);
    ASSERT_EQ(c.to_plain_text(), after) << "step " << step;
    ASSERT_TRUE(varkel_base::utf8::is_valid(after));
    for (const auto& r : c.styled_spans_with_ranges()) {
      ASSERT_TRUE(on_boundary(after, r.start) && on_boundary(after, r.end)) << "step " << step;
    }
    if (rng() % 5 == 0 && !after.empty()) {
      const std::size_t lo = boundaries[rng() % boundaries.size()];
      // The offset was drawn from the text before the edit. It may now lie past the end or inside
      // a character, so it is checked against the new text first.
      if (lo < after.size() && on_boundary(after, lo)) {
        c.apply_style_to_range(lo, after.size(), [](SpanStyle s) { s.italic = !s.italic; return s; });
      }
    }
  }
}

// A position between two ranges takes the style of the one that starts there, unlike typed text,
// which takes the one that ends there. At the end of the text the last range answers, and empty
// content gives the default style.
TEST(Styles, StyleAtPosition) {
  auto c = RichContent::from_text_with_spans("abcd", {{0, 2, bold()}, {2, 4, italic()}});
  EXPECT_EQ(c.get_style_at_position(2), italic());
  EXPECT_EQ(c.get_style_at_position(4), italic());
  EXPECT_EQ(c.get_style_at_position(0), bold());
  EXPECT_EQ(RichContent{}.get_style_at_position(3), SpanStyle{});
  // Inside a list marker no range holds the position: the first range's style.
  auto list = RichContent::from_text_with_spans("x\n\xE2\x80\xA2 y", {{0, 1, bold()}, {6, 7, italic()}});
  // "x" and the line feed take 0 to 2 and the marker 2 to 6, so offset 3 is inside the marker.
  EXPECT_EQ(list.get_style_at_position(3), bold());
}

// Sizes compare as floats do, so a NaN size differs from itself. Foreign keys count as part of the
// style, but an empty object means the same as no keys.
TEST(Styles, EqualityComparesFloatsAndOtherWritersKeys) {
  const SpanStyle nan_size = styled([](SpanStyle& s) { s.fontSize = std::numeric_limits<float>::quiet_NaN(); });
  EXPECT_FALSE(nan_size == nan_size);
  SpanStyle linked;
  linked.extra = Json{{"link", "https://example.com"}};
  EXPECT_FALSE(linked == SpanStyle{});
  SpanStyle none;
  none.extra = Json::object();
  EXPECT_EQ(none, SpanStyle{});
}

TEST(Styles, RangeStylingSplitsAndMerges) {
  auto c = RichContent::from_plain("abcdef");
  // An empty range must leave the spans alone and not split them at 3.
  c.apply_style_to_range(3, 3, [](SpanStyle s) { s.bold = true; return s; });
  EXPECT_EQ(c, RichContent::from_plain("abcdef"));
  c.apply_style_to_range(2, 4, [](SpanStyle s) { s.bold = true; return s; });
  EXPECT_EQ(c.blocks[0].spans, (std::vector{TextSpan::plain("ab"), TextSpan::with_style("cd", bold()),
                                            TextSpan::plain("ef")}));
  // With bold gone all three pieces are equal and join into one span again.
  c.apply_style_to_range(0, 6, [](SpanStyle s) { s.bold = false; return s; });
  EXPECT_EQ(c.blocks[0].spans, std::vector{TextSpan::plain("abcdef")});
  c.set_color_in_range(0, 1, Rgba{1, 0, 0, 1});
  c.set_bg_color_in_range(0, 6, Rgba{0, 0, 1, 1});
  EXPECT_EQ(c.blocks[0].spans[0].style.color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(c.blocks[0].spans[1].style.bgColor, (Rgba{0, 0, 1, 1}));
  // Passing no colour removes it. "a" then differs in nothing from the rest, which has the same
  // background, and the two spans merge.
  c.set_color_in_range(0, 6, std::nullopt);
  EXPECT_EQ(c.blocks[0].spans.size(), 1U);
}

// The empty plain span makes the content only partly bold, so the first toggle sets bold
// everywhere, that span included. The second finds all of it bold and clears it. A style name that
// is not known changes nothing.
TEST(Styles, ToggleAllAndBoldItalicScan) {
  RichContent c;
  std::vector<TextSpan> spans(9, TextSpan::with_style("x", bold()));
  spans.push_back(TextSpan::plain(""));
  c.add_rich_paragraph(spans);
  EXPECT_EQ(c.has_bold_italic(), std::pair(true, false));
  c.toggle_style_all("bold");
  for (const auto& s : c.blocks[0].spans) EXPECT_TRUE(s.style.bold);
  c.toggle_style_all("bold");
  for (const auto& s : c.blocks[0].spans) EXPECT_FALSE(s.style.bold);
  c.toggle_style_all("shadow");
  EXPECT_EQ(c.has_bold_italic(), std::pair(false, false));
  c.blocks.push_back(ContentBlock::list(BlockKind::NumberedList, {ListItem{{TextSpan::with_style("i", italic())}, 0, {}}}));
  // The italic text sits in a list item, so the scan has to look into lists as well as paragraphs.
  EXPECT_EQ(c.has_bold_italic(), std::pair(false, true));
}

// With a paragraph present not everything is a bullet, so the first toggle gathers all blocks into
// one list. The old item keeps its indent of 2 and the paragraph enters at 0. The second toggle
// makes one paragraph of each item.
TEST(Lists, WholeContentToggles) {
  RichContent c;
  c.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {ListItem{{TextSpan::plain("a")}, 2, {}}}));
  c.blocks.push_back(ContentBlock::paragraph("p"));
  c.toggle_bullet_list();
  ASSERT_EQ(c.blocks.size(), 1U);
  EXPECT_EQ(c.blocks[0].items, (std::vector{ListItem{{TextSpan::plain("a")}, 2, {}}, item("p")}));
  c.toggle_bullet_list();
  EXPECT_EQ(c.blocks, (std::vector{ContentBlock::paragraph("a"), ContentBlock::paragraph("p")}));
  RichContent empty;
  empty.blocks.push_back(ContentBlock::list(BlockKind::BulletList, {}));
  // A list without items has nothing to turn into and disappears.
  empty.toggle_numbered_list();
  EXPECT_TRUE(empty.blocks.empty());
}

TEST(Lists, BlockRangeToggles) {
  RichContent c;
  for (const char* t : {"a", "b", "c", "d"}) c.blocks.push_back(ContentBlock::paragraph(t));
  // The last index is inclusive and is cut to the last block, so "b", "c" and "d" become one list
  // and "a" stays a paragraph.
  c.toggle_list_for_blocks(1, 99, true);
  ASSERT_EQ(c.blocks.size(), 2U);
  EXPECT_EQ(c.blocks[1].items.size(), 3U);
  // The same kind again undoes the list: its three items are paragraphs once more, four blocks in
  // all.
  c.toggle_list_for_blocks(1, 1, true);
  EXPECT_EQ(c.blocks.size(), 4U);
  // Neither a first index after the last nor one past the end changes the blocks.
  c.toggle_list_for_blocks(3, 2, false);
  c.toggle_list_for_blocks(4, 4, false);
  EXPECT_EQ(c.blocks.size(), 4U);
}

// The result is a pair of inclusive block indices. In "abc" and "de" the second block starts at 4,
// after the line feed. A range past the end of the text falls back to the first block.
TEST(Lists, FindBlocksForRange) {
  using Blocks = std::pair<std::size_t, std::size_t>;
  RichContent c = RichContent::from_plain("abc\nde");
  EXPECT_EQ(c.find_blocks_for_range(4, 5), Blocks(1, 1));
  EXPECT_EQ(c.find_blocks_for_range(0, 5), Blocks(0, 1));
  EXPECT_EQ(c.find_blocks_for_range(20, 30), Blocks(0, 0));
  // Markers and the line feeds between items count: "• a\n• b\ncd" holds "cd" at 12..14.
  RichContent listed;
  listed.blocks = {ContentBlock::list(BlockKind::BulletList, {item("a"), item("b")}),
                   ContentBlock::paragraph("cd")};
  ASSERT_EQ(listed.to_plain_text(), "\u2022 a\n\u2022 b\ncd");
  EXPECT_EQ(listed.find_blocks_for_range(12, 13), Blocks(1, 1));
  // Offsets inside a marker belong to the list that draws it, although no span covers them.
  EXPECT_EQ(listed.find_blocks_for_range(2, 3), Blocks(0, 0));
  EXPECT_EQ(listed.find_blocks_for_range(8, 13), Blocks(0, 1));
}

// Colours are written as six hexadecimal digits without the alpha, and 0.5 × 255 = 127.5 rounds up
// to 80. Whole sizes get no decimals. Sizes and colours go into a span element, the four switches
// into nested tags inside it, and a style with switches alone needs no span element.
TEST(Html, TagsEscapingColoursAndSizes) {
  const SpanStyle coloured = styled([](SpanStyle& s) {
    s.fontSize = 14.0f;
    s.color = Rgba{1, 0, 0, 0.5f};
    s.bgColor = Rgba{0, 0, 0.5f, 1};
  });
  EXPECT_EQ(TextSpan::with_style("t", coloured).to_html(),
            R"(<span style="color:#FF0000;background-color:#000080;font-size:14px">t</span>)");
  EXPECT_EQ(TextSpan::with_style("a<b", bold()).to_html(), "<b>a&lt;b</b>");
  const SpanStyle all = styled([](SpanStyle& s) {
    s.bold = s.italic = s.underline = s.strikethrough = true;
    s.fontSize = 12.5f;
  });
  // The ampersand and the angle brackets are escaped in text, the quotation mark is not.
  EXPECT_EQ(TextSpan::with_style("\"&>", all).to_html(),
            R"(<span style="font-size:12.5px"><b><i><u><s>"&amp;&gt;</s></u></i></b></span>)");
  // The size is written out in full, never with an exponent. The digits are those of the float
  // nearest to 1e20.
  EXPECT_EQ(TextSpan::with_style("x", styled([](SpanStyle& s) { s.fontSize = 1e20f; })).to_html(),
            R"(<span style="font-size:100000002004087734272px">x</span>)");
  // Channels are brought into 0 to 1 first: 2 becomes FF, and -1 and NaN become 00.
  const SpanStyle out_of_range = styled([](SpanStyle& s) { s.color = Rgba{2, -1, std::numeric_limits<float>::quiet_NaN(), 1}; });
  EXPECT_EQ(TextSpan::with_style("x", out_of_range).to_html(), R"(<span style="color:#FF0000">x</span>)");
  RichContent c = mixed();
  // A paragraph without spans still gives an element, so empty lines are not lost. List markers
  // are left to the list elements and do not appear as text.
  c.blocks.insert(c.blocks.begin(), ContentBlock::paragraph_of({}));
  EXPECT_EQ(c.to_html(),
            R"(<p style="margin:0;padding:0;line-height:inherit;min-height:0"></p>)"
            R"(<p style="margin:0;padding:0;line-height:inherit;min-height:0">Intro</p>)"
            R"(<ul style="margin:0;padding:0;line-height:inherit"><li style="margin:0;padding:0;line-height:inherit">a</li>)"
            R"(<li style="margin:0;padding:0;line-height:inherit">b</li></ul>)"
            R"(<ol style="margin:0;padding:0;line-height:inherit"><li style="margin:0;padding:0;line-height:inherit">x</li>)"
            R"(<li style="margin:0;padding:0;line-height:inherit">y</li></ol>)");
}

}  // namespace
}  // namespace varkel_plugin_text::text_box
