// Editing a text box in place: positions between the projection and structural text,
// keys, host text and the bounds provider's slots on a world.
#include <varkel_plugin_text/bounds.hpp>
#include <varkel_plugin_text/canonical.hpp>
#include <varkel_plugin_text/inline_text.hpp>
#include <varkel_plugin_text/key_input.hpp>
#include <varkel_plugin_text/positions.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_text {
namespace {

using components::TextBoxContent;
using editing::Cursor;
using editing::Selection;
using text_box::BlockKind;
using text_box::ContentBlock;
using text_box::ListItem;
using text_box::RichContent;
using text_box::SpanStyle;
using text_box::TextSpan;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::text::TextPoint;

// One plain span and no marker: the "• " or "9. " before an item exists only in the projection
// that to_plain_text builds, so tests that count bytes must add it themselves.
ListItem item(std::string text) { return {{TextSpan::plain(std::move(text))}, 0, {}}; }
RichContent list_of(BlockKind kind, std::vector<ListItem> items) {
  RichContent c;
  c.blocks.push_back(ContentBlock::list(kind, std::move(items)));
  return c;
}

// The caret is a byte offset into the plain-text projection, list markers included, so the text of
// a first bullet item starts at byte 4 (three for the bullet, one for the space). Anchor and focus
// get the same cursor, which makes the selection collapsed.
TextBoxContent editing_box(RichContent content, std::size_t caret) {
  TextBoxContent box(200.0f);
  box.content = std::move(content);
  box.isEditing = true;
  box.selection = {{caret, true}, {caret, true}};
  return box;
}

// KeyInput takes the text before the code, the reverse of this helper's arguments. The flags left
// out here are given inline where needed: the third field extends the selection, and the fourth or
// the sixth turns an arrow key into a word move.
KeyInput code(std::string_view c, std::string_view text = "") { return {text, c}; }
// The code stays "KeyX" whatever the text is, so a passing insertion shows that the inserted
// characters come from the text and not from the key's code.
KeyInput typed(std::string_view text) { return {text, "KeyX"}; }

TEST(Positions, Utf16AndUtf8RoundTrip) {
  const std::string astral = "a\U0001F600";  // 1 + 4 bytes, 1 + 2 units
  EXPECT_EQ(positions::utf16_offset("ab", 2), 2u);
  // The two counts differ past the emoji: byte 5 is the end of the string, where "a" gives one
  // UTF-16 unit and the surrogate pair two, so 3.
  EXPECT_EQ(positions::utf16_offset(astral, 5), 3u);
  EXPECT_EQ(positions::utf16_offset(astral, 3), 1u);  // inside the emoji: its start
  EXPECT_EQ(positions::byte_for_utf16(astral, 2), 1u);  // inside the surrogate pair
  // An offset past the end, 9 of 3 units, is held to the text's size in bytes.
  EXPECT_EQ(positions::byte_for_utf16(astral, 9), 5u);
  for (const std::string text : {"e\u0301x", "\U0001F44D\U0001F3FD", "a\u0416b"}) {
    for (std::size_t b = 0; b <= text.size(); ++b) {
      // Bytes inside a character are skipped because utf16_offset rounds them down to the
      // character's start, so they cannot come back as themselves. The loop runs up to and
      // including text.size(), since a caret may stand at the end.
      if (positions::floor_char_boundary(text, b) != b) continue;
      EXPECT_EQ(positions::byte_for_utf16(text, positions::utf16_offset(text, b)), b) << text << " at " << b;
    }
  }
}

// A point numbers each list item as a block of its own, so the single list block here supplies
// points 1 and 2 after the paragraph's 0. Both directions hold out-of-range input to the nearest
// end instead of failing.
TEST(Positions, StructuralPointsWalkMarkersAndLineFeeds) {
  // "x\n• ab\n• c": paragraph 0..1, item "ab" at 6..8, item "c" at 13..14.
  RichContent c;
  c.blocks = {ContentBlock::paragraph("x"), ContentBlock::list(BlockKind::BulletList, {item("ab"), item("c")})};
  ASSERT_EQ(c.to_plain_text(), "x\n\u2022 ab\n\u2022 c");
  EXPECT_EQ(positions::local_point(c, 3), (TextPoint{1, 0, true}));  // inside the marker
  EXPECT_EQ(positions::local_point(c, 7), (TextPoint{1, 1, true}));
  EXPECT_EQ(positions::local_point(c, 99), (TextPoint{2, 1, true}));
  EXPECT_EQ(positions::plain_byte(c, 2, 1), 14u);
  // Offset 99 stops at the end of item "ab", byte 8, and does not run on into the next item.
  EXPECT_EQ(positions::plain_byte(c, 1, 99), 8u);
  // A block index past the last one gives the end of the whole text, byte 14, even though the
  // offset asked for is 0.
  EXPECT_EQ(positions::plain_byte(c, 7, 0), 14u);
  EXPECT_EQ(positions::local_point(RichContent{}, 4), (TextPoint{0, 0, true}));
}

TEST(KeyInput, StandsBackUnlessEditedInPlace) {
  TextBoxContent box = editing_box(RichContent::from_plain("ab"), 1);
  box.isEditing = false;
  EXPECT_FALSE(key_input::handle_key_input(box, typed("x"), 5.0));
  box.isEditing = true;
  // jsEditing alone is enough to decline the key, even with isEditing set, and the content has to
  // stay as it was.
  box.jsEditing = true;
  EXPECT_FALSE(key_input::handle_key_input(box, typed("x"), 5.0));
  EXPECT_EQ(box.content.to_plain_text(), "ab");
  box.jsEditing = false;
  // A key that reaches the box restarts the blink even when it is not consumed.
  EXPECT_FALSE(key_input::handle_key_input(box, code("F5"), 7.0));
  EXPECT_EQ(box.caretBlinkStart, 7.0);
}

// One row of the key table. Both carets are byte offsets into the projection, before and after the
// key. The flag comes last with a default so that only rows whose key is refused need to spell it
// out.
struct EditCase {
  const char* name;
  RichContent content;
  std::size_t caret;
  KeyInput key;
  const char* text_after;
  std::size_t caret_after;
  bool consumed = true;
};

TEST(KeyInput, EditingKeys) {
  // Nine lines of five bytes, 45 in all. The projection has no line feed after its last item, so
  // size() - 1, which is 44, is the caret position at the end of item 9.
  const std::string numbered_nine = [] {
    std::string s;
    for (int i = 1; i <= 9; ++i) s += std::to_string(i) + ". i\n";
    return s;
  }();
  std::vector<ListItem> nine(9, item("i"));
  RichContent para_then_item;
  para_then_item.blocks = {ContentBlock::paragraph("x"), ContentBlock::list(BlockKind::BulletList, {item("y")})};
  // Joining across a list boundary removes the line feed and the marker together: in "• a\n• b"
  // the text "b" starts at byte 10, and Backspace there leaves the caret at 5, after "a". Enter in
  // an item adds one line feed and a four-byte marker, hence the + 1 + 4. Key text of a control
  // character or of two scalars is refused, as is a letter held with a command modifier.
  const std::vector<EditCase> cases{
      {"typed", RichContent::from_plain("ab"), 1, typed("\u00e9"), "a\u00e9b", 3},
      {"backspace at 0", RichContent::from_plain("ab"), 0, code("Backspace"), "ab", 0},
      {"delete at end", RichContent::from_plain("ab"), 2, code("Delete"), "ab", 2},
      {"backspace joins items", list_of(BlockKind::BulletList, {item("a"), item("b")}), 10, code("Backspace"),
       "\u2022 ab", 5},
      {"delete joins item", para_then_item, 1, code("Delete"), "xy", 1},
      {"enter splits item", list_of(BlockKind::BulletList, {item("abcd")}), 6, code("Enter"),
       "\u2022 ab\n\u2022 cd", 6 + 1 + 4},
      {"enter at item start", list_of(BlockKind::BulletList, {item("abcd")}), 4, code("Enter"),
       "\u2022 \n\u2022 abcd", 4 + 1 + 4},
      {"enter in paragraph", RichContent::from_plain("abcd"), 2, code("Enter"), "ab\ncd", 3},
      {"control text", RichContent::from_plain("ab"), 1, typed("\x7f"), "ab", 1, false},
      {"two scalars", RichContent::from_plain("ab"), 1, typed("\u2764\ufe0f"), "ab", 1, false},
      {"command letter", RichContent::from_plain("ab"), 1, {"c", "KeyC", false, true}, "ab", 1, false},
  };
  for (const auto& c : cases) {
    TextBoxContent box = editing_box(c.content, c.caret);
    // The cache is filled first so that the check below can tell a key that dropped it from a box
    // that had none to begin with.
    box.layoutCache.emplace();
    const bool consumed = key_input::handle_key_input(box, c.key, 0.0);
    EXPECT_EQ(box.content.to_plain_text(), c.text_after) << c.name;
    EXPECT_EQ(box.selection.focus.index, c.caret_after) << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
    // A consumed editing key asks for a layout even when it removed nothing.
    EXPECT_EQ(!box.layoutCache, c.consumed) << c.name;
  }
  // The empty part of a split item is one empty default span.
  TextBoxContent split = editing_box(list_of(BlockKind::BulletList, {item("abcd")}), 4);
  ASSERT_TRUE(key_input::handle_key_input(split, code("Enter"), 0.0));
  EXPECT_EQ(split.content.blocks[0].items[0].spans, std::vector{TextSpan::plain("")});

  // Item 10's marker is "10. ": the caret lands after its four bytes.
  TextBoxContent tenth = editing_box(list_of(BlockKind::NumberedList, nine), numbered_nine.size() - 1);
  // The caret was computed from numbered_nine, so the test stops here if the projection numbers
  // the items differently.
  ASSERT_EQ(tenth.content.to_plain_text() + "\n", numbered_nine);
  ASSERT_TRUE(key_input::handle_key_input(tenth, code("Enter"), 0.0));
  EXPECT_EQ(tenth.content.blocks[0].items.size(), 10u);
  EXPECT_EQ(tenth.selection.focus.index, numbered_nine.size() - 1 + 1 + 4);
  EXPECT_TRUE(tenth.content.to_plain_text().ends_with("9. i\n10. "));

  TextBoxContent single = editing_box(RichContent::from_plain("ab"), 1);
  // The same key splits a paragraph in the table above; in a single-line box it is left
  // unconsumed.
  single.singleLine = true;
  EXPECT_FALSE(key_input::handle_key_input(single, code("Enter"), 0.0));
}

TEST(KeyInput, MovesAndSelection) {
  // Byte positions used below: "one" starts at 0, "two" at 4, the line feed is at 7, "three"
  // starts at 8 and the text ends at 13. Each move starts from the selection the previous one
  // left, so the steps cannot be reordered.
  TextBoxContent box = editing_box(RichContent::from_plain("one two\nthree"), 9);
  ASSERT_TRUE(key_input::handle_key_input(box, {"", "ArrowLeft", false, true}, 0.0));
  EXPECT_EQ(box.selection.focus, (Cursor{8, true}));
  // With the extending flag the anchor stays at 8 and only the focus moves, to the start of "two".
  // The next move has no such flag, so it collapses the selection again.
  ASSERT_TRUE(key_input::handle_key_input(box, {"", "ArrowLeft", true, true}, 0.0));
  EXPECT_EQ(box.selection, (Selection{{8, true}, {4, true}}));
  ASSERT_TRUE(key_input::handle_key_input(box, {"", "ArrowRight", false, false, false, true}, 0.0));
  EXPECT_EQ(box.selection.focus, (Cursor{8, true}));  // from the focus, past "two\n"
  ASSERT_TRUE(key_input::handle_key_input(box, code("End"), 0.0));
  EXPECT_EQ(box.selection.focus, (Cursor{13, false}));
  // From byte 13 the caret goes to 0 and not to 8, where the line "three" starts: Home reaches the
  // start of the whole text.
  ASSERT_TRUE(key_input::handle_key_input(box, code("Home"), 0.0));
  EXPECT_EQ(box.selection.focus, (Cursor{0, true}));
  // The key carries the text "A" as well as a modifier, yet it selects everything and inserts
  // nothing.
  ASSERT_TRUE(key_input::handle_key_input(box, {"A", "KeyA", true, false, false, true}, 0.0));
  EXPECT_EQ(box.selection, (Selection{{0, true}, {13, false}}));
  // Typing replaces the selection.
  ASSERT_TRUE(key_input::handle_key_input(box, typed("z"), 0.0));
  EXPECT_EQ(box.content.to_plain_text(), "z");
  // Without a layout a vertical move waits for one.
  box.layoutCache.reset();
  // Which byte lies above the caret depends on the wrapped lines, so the key is consumed but only
  // recorded: -1 for up, plus the wish to extend. The focus stays at 1 until a layout can resolve
  // the move.
  ASSERT_TRUE(key_input::handle_key_input(box, {"", "ArrowUp", true}, 0.0));
  EXPECT_EQ(box.pendingVerticalMove, -1);
  EXPECT_TRUE(box.extendSelection);
  EXPECT_EQ(box.selection.focus.index, 1u);
}

// Pasted text from any system: its line breaks end paragraphs, none stays in a paragraph's text.
TEST(KeyInput, HostTextLineBreaksSplitParagraphs) {
  // The expected caret counts the text after its breaks are converted, not the bytes passed in:
  // "a\r\nb" has four bytes, but the caret ends at 3.
  struct Case {
    std::string inserted;
    std::vector<std::string> paragraphs;
    std::size_t caret;
  };
  // A carriage return with its line feed is one break, and a lone carriage return is one too. So
  // "a\r\r\nb\r" holds three breaks and gives four paragraphs, two of them empty.
  for (const Case& c : std::vector<Case>{{"a\r\nb", {"a", "b"}, 3},
                                         {"a\rb", {"a", "b"}, 3},
                                         {"a\r\r\nb\r", {"a", "", "b", ""}, 5},
                                         {"\r\n", {"", ""}, 1}}) {
    TextBoxContent box = editing_box(RichContent::from_plain(""), 0);
    ASSERT_TRUE(key_input::insert_text(box, c.inserted, 0.0));
    std::vector<std::string> paragraphs;
    for (const ContentBlock& block : box.content.blocks) {
      EXPECT_EQ(block.kind, BlockKind::Paragraph);
      // The text is gathered from the spans and not from the projection, where a line feed left
      // inside a span would look just like a paragraph break.
      std::string text;
      for (const TextSpan& span : block.spans) text += span.text;
      paragraphs.push_back(text);
    }
    EXPECT_EQ(paragraphs, c.paragraphs) << c.inserted;
    EXPECT_EQ(box.selection.focus.index, c.caret) << c.inserted;
  }
}

TEST(KeyInput, HostTextAndSeeds) {
  TextBoxContent box = editing_box(RichContent::from_plain("ab"), 1);
  // An empty insertion with a collapsed caret changes nothing and reports false. With a selection,
  // as in the cut below, it deletes the selected text and reports true.
  EXPECT_FALSE(key_input::insert_text(box, "", 0.0));
  // Host text may hold several scalars at once, unlike key text, which refuses this same heart.
  // The heart and its variation selector take three bytes each and the line feed one, which moves
  // the caret by 7.
  ASSERT_TRUE(key_input::insert_text(box, "\u2764\ufe0f\n", 3.0));
  EXPECT_EQ(box.content.to_plain_text(), "a\u2764\ufe0f\nb");
  EXPECT_EQ(box.selection.focus.index, 1u + 7u);
  EXPECT_TRUE(box.overlayDirty);
  box.selection = {{0, true}, {1, true}};
  ASSERT_TRUE(key_input::insert_text(box, "", 0.0));  // cut
  EXPECT_EQ(box.content.to_plain_text(), "\u2764\ufe0f\nb");

  TextBoxContent seeded(100.0f);
  seeded.set_text("old");
  // A seed replaces the old text and leaves the caret after it. Without a seed, as below, the text
  // is kept and the caret goes to its end.
  key_input::begin_edit_seeded(seeded, "n");
  EXPECT_EQ(seeded.content.to_plain_text(), "n");
  EXPECT_EQ(seeded.selection.focus.index, 1u);
  TextBoxContent unseeded(100.0f);
  unseeded.set_text("old");
  key_input::begin_edit_seeded(unseeded, std::nullopt);
  EXPECT_TRUE(unseeded.isEditing);
  EXPECT_EQ(unseeded.selection.focus.index, 3u);
}

TEST(Canonical, ContextAndSelection) {
  RichContent c;
  c.blocks = {ContentBlock::paragraph("a\u0416"), ContentBlock::list(BlockKind::BulletList, {item("b"), item("cd")})};
  TextBoxContent box(100.0f);
  box.content = c;
  // While the box is not being edited, the context covers the whole content, from the first point
  // to the end of the last item.
  auto whole = canonical::canonical_text_edit_context(box);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->blocks.size(), 3u);
  EXPECT_EQ(whole->anchor, (TextPoint{0, 0, true}));
  EXPECT_EQ(whole->focus, (TextPoint{2, 2, true}));

  box.isEditing = true;
  // Bytes 1 to 3 enclose the Cyrillic letter, which takes two bytes but one step in a point's
  // offset, so the focus comes out as offset 2 and not 3.
  box.selection = {{1, true}, {3, true}};
  SpanStyle bold;
  bold.bold = true;
  // The pending style shows up in the typing attributes although the selection is not collapsed.
  box.pendingStyle = bold;
  auto editing = canonical::canonical_text_edit_context(box);
  ASSERT_TRUE(editing);
  EXPECT_EQ(editing->anchor, (TextPoint{0, 1, true}));
  EXPECT_EQ(editing->focus, (TextPoint{0, 2, true}));
  EXPECT_EQ(editing->typing_attributes.value("bold", false), true);

  ASSERT_TRUE(canonical::set_canonical_text_selection(box, {1, 1, true}, {7, 0, true}, 4.0));
  // Three bytes of paragraph text, the line feed, the four-byte marker and the letter "b" lead to
  // byte 9. The focus names block 7, which does not exist, and falls back to the end of the text.
  EXPECT_EQ(box.selection.anchor.index, 3u + 1u + 4u + 1u);
  EXPECT_EQ(box.selection.focus.index, box.content.to_plain_text().size());
  box.jsEditing = true;
  EXPECT_FALSE(canonical::canonical_text_edit_context(box));
  box.isEditing = false;
  EXPECT_FALSE(canonical::set_canonical_text_selection(box, {}, {}, 0.0));
}

// The clock is declared before the provider because members are built in that order and the
// provider's initializer uses it. Setting the clock later in a test changes the time the provider
// stamps on the box.
struct ProviderBoard {
  varkel_base::clock::ManualClock clock{100.0};
  bounds::TextBoxBoundsProvider provider{clock};
  varkel_core::world::VoskWorld world;
};

TEST(TextBoxBounds, ResizeKeepsATextHeightUnlessTold) {
  ProviderBoard b;
  const auto e = b.world.spawn(TextBoxContent(100.0f), BoundingBox{{0, 0}, {100, 30}});
  // The same height from a side handle: the height still follows the text.
  ASSERT_TRUE(b.provider.apply_dimension_resize_axis({{0, 0}, {150, 30}}, ResizeAxis::Width, b.world, e));
  EXPECT_EQ(b.world.get<TextBoxContent>(e)->width, 150.0f);
  EXPECT_FALSE(b.world.get<TextBoxContent>(e)->height);
  EXPECT_EQ(*b.world.get<BoundingBox>(e), (BoundingBox{{0, 0}, {150, 30}}));
  // The rectangle is the same as in the width-only call. Only the axis differs, and Both is what
  // turns the height of 30 into a fixed one.
  ASSERT_TRUE(b.provider.apply_dimension_resize_axis({{0, 0}, {150, 30}}, ResizeAxis::Both, b.world, e));
  EXPECT_EQ(b.world.get<TextBoxContent>(e)->height, 30.0f);

  TextBoxContent centred(100.0f);
  centred.centered = true;
  centred.contentOffset = {5.0f, 0.0f};
  centred.height = 20.0f;
  const auto c = b.world.spawn(std::move(centred), BoundingBox{});
  // A centred box is laid around its content offset: 40 by 10 around (5, 0) spans x from -15 to 25
  // and y from -5 to 5. The empty bounding box it was spawned with plays no part in the result.
  ASSERT_TRUE(b.provider.apply_dimension_resize(b.world, c, 40.0f, 10.0f));
  EXPECT_EQ(*b.world.get<BoundingBox>(c), (BoundingBox{{-15, -5}, {25, 5}}));

  // A shape's text leaves the shape's box alone.
  const auto s = b.world.spawn(TextBoxContent(100.0f), BoundingBox{{-1, -1}, {1, 1}},
                               varkel_plugin_shape_element::components::Geometry{});
  ASSERT_TRUE(b.provider.apply_dimension_resize(b.world, s, 40.0f, 10.0f));
  EXPECT_EQ(*b.world.get<BoundingBox>(s), (BoundingBox{{-1, -1}, {1, 1}}));
  // An entity with no text box component is refused.
  EXPECT_FALSE(b.provider.apply_dimension_resize(b.world, b.world.spawn(BoundingBox{}), 1.0f, 1.0f));
}

TEST(TextBoxBounds, EnteringDoubleClicksAndKeys) {
  ProviderBoard b;
  const auto e = b.world.spawn(TextBoxContent(100.0f).with_text("ab cd"));
  // Before enter_interactive the box is not in editing, so the key is declined.
  EXPECT_FALSE(b.provider.inline_text()->handle_key_input(b.world, e, typed("x")));
  b.provider.inline_text()->enter_interactive(b.world, e, varkel_core::Vec2{3, 4});
  b.provider.inline_text()->handle_double_click(b.world, e, varkel_core::Vec2{3, 4}, std::nullopt);
  const TextBoxContent* box = b.world.get<TextBoxContent>(e);
  EXPECT_TRUE(box->isEditing && box->editingJustEntered);
  EXPECT_FALSE(box->pendingDoubleClick);  // the entering double click only places the caret
  // The box is already being edited this time, so the double click is recorded for later handling,
  // and no single click is left pending beside it.
  b.provider.inline_text()->enter_interactive(b.world, e, varkel_core::Vec2{3, 4});
  b.provider.inline_text()->handle_double_click(b.world, e, varkel_core::Vec2{3, 4}, std::nullopt);
  EXPECT_EQ(box->pendingDoubleClick, (std::pair{3.0f, 4.0f}));
  EXPECT_FALSE(box->pendingClick);

  // Spawning and entering have already touched the component. Clearing the marks ensures that the
  // change seen below comes from the key alone.
  b.world.dirty.clear();
  b.clock.set(250.0);
  EXPECT_TRUE(b.provider.inline_text()->handle_key_input(b.world, e, typed("x")));
  EXPECT_TRUE(b.world.dirty.is_component_changed<TextBoxContent>(e));
  EXPECT_EQ(box->caretBlinkStart, 250.0);
  // After typing, the selection is a collapsed caret, which counts as no selected text rather than
  // as an empty string.
  EXPECT_EQ(b.provider.inline_text()->editing_selected_text(b.world, e), std::nullopt);
  b.provider.inline_text()->exit_interactive(b.world, e);
  EXPECT_FALSE(box->isEditing);
  EXPECT_EQ(box->selection, Selection{});
}

// A kind's text box takes only the requests its reach names; the others it answers as an
// element that is not edited in place, and leave the box as it was.
TEST(TextBoxInlineText, TakesOnlyTheRequestsOfItsReach) {
  struct Case {
    const char* name;
    inline_text::TextBoxReach reach;
    bool drags, host_text, document_text;
  };
  // An empty reach still allows drags, so that flag is on by default while the other two must be
  // asked for.
  const Case cases[] = {
      {"note or shape", {}, true, false, false},
      {"mind-map label", {.drag_selection = false}, false, false, false},
      {"table cell", {.drag_selection = true, .host_text = true}, true, true, false},
      {"text box", {.drag_selection = true, .host_text = true, .document_text = true}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    varkel_base::clock::ManualClock clock{100.0};
    const inline_text::TextBoxInlineText text(clock, "kind", c.reach);
    varkel_core::world::VoskWorld world;
    const auto e = world.spawn(TextBoxContent(100.0f).with_text("ab cd"));
    // Editing starts first, so that a refusal below comes from the reach and not from a box that
    // is not being edited.
    text.enter_interactive(world, e, std::nullopt);
    EXPECT_EQ(text.commit_component(), "kind");

    text.start_drag_selection(world, e, {1, 2});
    EXPECT_EQ(world.get<TextBoxContent>(e)->dragStart.has_value(), c.drags);
    text.end_drag_selection(world, e);

    EXPECT_EQ(text.insert_text(world, e, "z"), c.host_text);
    EXPECT_EQ(world.get<TextBoxContent>(e)->content.to_plain_text() != "ab cd", c.host_text);
    // Seeding is governed by the same flag as inserting host text, while both canonical calls
    // below depend on the document text flag.
    EXPECT_EQ(text.begin_edit_seeded(world, e, std::nullopt), c.host_text);
    EXPECT_EQ(text.canonical_text_edit_context(world, e).has_value(), c.document_text);
    EXPECT_EQ(text.set_canonical_text_selection(world, e, {0, 0, true}, {0, 1, true}), c.document_text);
  }
}

TEST(TextBoxBounds, HitTestTurnsWithTheBox) {
  const bounds::TextBoxBoundsProvider provider(varkel_base::clock::ManualClock{});
  const BoundingBox local{{0, 0}, {100, 20}};
  varkel_core::components::Transform turned;
  turned.position = {0, 0};
  turned.rotation = 1.5707964f;
  // The far corner itself counts as a hit, so the edges are inclusive.
  EXPECT_TRUE(provider.hit_test({}, local, {100, 20}));
  EXPECT_FALSE(provider.hit_test({}, local, {50, 40}));
  // The box turns about its own centre, (50, 10). A quarter turn makes it cover x from 40 to 60
  // and y from -40 to 60, which takes in (50, 40) and leaves out (95, 10), a point inside the
  // unturned box.
  EXPECT_TRUE(provider.hit_test(turned, local, {50, 40}));
  EXPECT_FALSE(provider.hit_test(turned, local, {95, 10}));
}

}  // namespace
}  // namespace varkel_plugin_text
