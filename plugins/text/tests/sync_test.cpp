// Laying a text box out against a font of round metrics (cap height 10, ascent 10,
// descent 2.5, letters 5 wide at size 10, size correction 1).
#include <varkel_plugin_text/sync.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "test_fonts.hpp"

namespace varkel_plugin_text::system {
namespace {

namespace core_components = varkel_core::components;
using components::OwnerManagedTextBoxHeight;
using components::TextBoxLinks;
using core_components::Transform;
using text_box::RichContent;
using text_box::SpanStyle;
using text_box::StyledRange;
using varkel_plugin_text_element::components::TextContent;
using varkel_plugin_text_element::font_config::FontVariant;

// Gives fontSize and baseFontSize the same value, so a test that scales the font can check both.
// The font name must be the one the board loads. Tests that need styled text pass an empty text
// here and replace the content afterwards.
TextBoxContent layout_box(float width, std::string_view text, float size = 16.0f) {
  TextBoxContent box = TextBoxContent(width).with_font("round").with_text(text);
  box.fontSize = size;
  box.baseFontSize = size;
  return box;
}

SpanStyle sized(float size) {
  SpanStyle style;
  style.fontSize = size;
  return style;
}

// One world with one set of fully loaded fonts. Tests build a fresh board for each case, so no
// entity, font state or layout passes from one case to the next.
struct LayoutBoard {
  VoskWorld world;
  FontManager fonts = testing::loaded_round_fonts();

  EntityId add(TextBoxContent box, Transform transform = {}) { return world.spawn(std::move(box), transform); }
  // True means the box was dealt with, false that it still waits for a font. Assert it before
  // reading a layout or its runs.
  bool sync(EntityId e) { return sync_textbox(e, world, fonts); }
  const TextBoxContent& box(EntityId e) const { return *world.get<TextBoxContent>(e); }
  // Dereferences the cache without a check, so it may be called only once a sync has laid the box
  // out.
  const layout::LayoutResult& laid(EntityId e) const { return *box(e).layoutCache; }
  // Follows the links from the box to its run entities and keeps their order, which is why tests
  // can index runs by their place in the text. The pointers come straight from the world, so fetch
  // them again after a further sync.
  std::vector<const TextContent*> runs(EntityId e) const {
    std::vector<const TextContent*> out;
    for (const EntityId run : world.get<TextBoxLinks>(e)->textRuns) out.push_back(world.get<TextContent>(run));
    return out;
  }
  // Uses at() for the index, so a missing run ends in an exception and a failed test instead of a
  // read past the end.
  const Transform& run_at(EntityId e, std::size_t i) const {
    return *world.get<Transform>(world.get<TextBoxLinks>(e)->textRuns.at(i));
  }
};

// An empty text still gets one line, so there is a place for a caret. Its x is 8 on the left, 8 +
// 184 / 2 = 100 in the centre and 200 - 8 = 192 on the right.
TEST(TextLayout, EmptyBoxLineFollowsAlignment) {
  struct Case {
    text_box::TextAlignment alignment;
    float x;
  };
  // Inner width 184 between paddings of 8.
  for (const Case c : {Case{text_box::TextAlignment::Left, 8.0f}, Case{text_box::TextAlignment::Center, 100.0f},
                       Case{text_box::TextAlignment::Right, 192.0f}}) {
    LayoutBoard board;
    TextBoxContent box = layout_box(200.0f, "");
    box.alignment = c.alignment;
    const EntityId e = board.add(std::move(box));
    ASSERT_TRUE(board.sync(e));
    const layout::LayoutResult& laid = board.laid(e);
    ASSERT_EQ(laid.lines.size(), 1u);
    EXPECT_EQ(laid.lines[0].x, c.x);
    // The first baseline lies one ascent below the padding: ascent 10 over cap height 10, times
    // size 16, is 16.
    EXPECT_EQ(laid.lines[0].baseline, 8.0f + 16.0f);
    // With numbers: 12.5 × 1.6 = 20 for the line, plus 16 of padding, is 36.
    EXPECT_EQ(laid.content_height, 12.5f * 1.6f + 16.0f);  // (A + D) × size / C × k + 2 × padding
    // The layout width measures the text, not the box, so it is zero here although the box is 200
    // wide.
    EXPECT_EQ(laid.layout_width, 0.0f);
    EXPECT_FALSE(board.box(e).needsLayout);
    // The bounds start at the box's own origin, not at its position in the world, and take the
    // height from the content.
    EXPECT_EQ(*board.world.get<core_components::BoundingBox>(e),
              (core_components::BoundingBox{{0.0f, 0.0f}, {200.0f, laid.content_height}}));
  }
}

TEST(TextLayout, LineSizesFollowTheirLargestSpan) {
  LayoutBoard board;
  // "aa" at 16, "bb" at 32, then a line feed: the empty last line keeps size 32.
  TextBoxContent box = layout_box(300.0f, "");
  // Span offsets are bytes of the whole text. The range 2 to 4 covers "bb" and stops before the
  // line feed.
  box.content = RichContent::from_text_with_spans("aabb\n", {StyledRange{2, 4, sized(32.0f)}});
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  const auto& lines = board.laid(e).lines;
  ASSERT_EQ(lines.size(), 2u);
  // The larger span sets the ascent of the whole line: 32 below the padding, although the line
  // starts with text of size 16.
  EXPECT_EQ(lines[0].baseline, 8.0f + 32.0f);
  EXPECT_EQ(lines[1].ascent, lines[0].ascent);  // (32 + 1.2 × 32) / 2
  // Compared with a tolerance because 1.2 has no exact float value and the difference of two
  // baselines is rounded once more.
  EXPECT_FLOAT_EQ(lines[1].baseline - lines[0].baseline, 1.2f * 32.0f);
  const auto runs = board.runs(e);
  // The line feed and the empty last line produce no run of their own.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->text, "aa");
  EXPECT_EQ(runs[0]->font_size, 16.0f);
  EXPECT_EQ(runs[1]->font_size, 32.0f);
  // Both runs stand on the line's baseline, one after the other.
  EXPECT_EQ(board.run_at(e, 0).position.y, 40.0f);
  EXPECT_EQ(board.run_at(e, 1).position.y, 40.0f);
  // "aa" is two letters of 5 × 1.6 = 8, so the second run starts 16 after the padding.
  EXPECT_EQ(board.run_at(e, 1).position.x, 8.0f + 16.0f);
}

// A pending font replaces the current one only when it can be used. Until then the sync reports
// false, keeps the old font id and leaves the box without a layout, but asks for the missing font
// through the load queue.
TEST(TextLayout, PendingFontIsAdoptedOnceLoaded) {
  LayoutBoard board;
  // The catalogue is replaced so that it knows "late" while no atlas of it is stored. An id
  // outside the catalogue would be dropped instead of waited for.
  board.fonts.config = *varkel_plugin_text_element::font_config::parse_font_config(
      R"({"defaultFont": "round", "fonts": [{"id": "round", "name": "Round", "variants": {"regular": "r", "bold": "b"}},
          {"id": "late", "name": "Late", "variants": {"regular": "l"}}]})");
  TextBoxContent box = layout_box(100.0f, "ab");
  box.pendingFontId = "late";
  const EntityId e = board.add(std::move(box));
  EXPECT_FALSE(board.sync(e));
  EXPECT_EQ(board.box(e).fontId, "round");
  EXPECT_FALSE(board.box(e).layoutCache);
  EXPECT_EQ(board.fonts.load_queue, std::vector<std::string>{"late"});

  // "late" lists a regular face only, so this face with both its atlases completes the font. The
  // vector atlas may be empty: it has to be present, not filled.
  board.fonts.store_sdf("late", FontVariant::Regular, testing::round_atlas());
  board.fonts.store_vector("late", FontVariant::Regular, {});
  EXPECT_TRUE(board.sync(e));
  EXPECT_EQ(board.box(e).fontId, "late");
  EXPECT_FALSE(board.box(e).pendingFontId);
  ASSERT_TRUE(board.box(e).layoutCache);
  EXPECT_EQ(board.runs(e).at(0)->font_id, "late");
}

// Each block is one way for a font to be missing. What matters is whether waiting can still help:
// a face that is merely absent holds the layout back, while an unknown id or a recorded failure
// lets it go ahead with a substitute.
TEST(TextLayout, FontsThatNeverLoadFallBackInsteadOfWaiting) {
  {  // Not in the catalogue: laid out with the default font, the record keeps its own.
    LayoutBoard board;
    TextBoxContent box = layout_box(100.0f, "ab");
    box.fontId = "nowhere";
    const EntityId e = board.add(std::move(box));
    EXPECT_TRUE(board.sync(e));
    EXPECT_EQ(board.box(e).fontId, "nowhere");
    EXPECT_EQ(board.runs(e).at(0)->font_id, "round");
    // The pair "ab" has a kerning of -1 in this font, but it lies across two clusters and is not
    // applied. With it the width would be 14.4.
    EXPECT_EQ(board.laid(e).lines[0].trimmed_width, 16.0f);  // 5 per letter at size 10, times 1.6
  }
  {  // A pending font that cannot load is dropped.
    LayoutBoard board;
    TextBoxContent box = layout_box(100.0f, "ab");
    box.pendingFontId = "nowhere";
    const EntityId e = board.add(std::move(box));
    EXPECT_TRUE(board.sync(e));
    EXPECT_FALSE(board.box(e).pendingFontId);
    EXPECT_EQ(board.box(e).fontId, "round");
  }
  {  // A default font all of whose faces failed ends the wait: measured without atlases.
    LayoutBoard board;
    board.fonts = testing::round_fonts();
    // round_fonts() stores a regular atlas, which has to go before the faces can count as failed.
    board.fonts.sdf_fonts.clear();
    // Both faces are marked for both kinds of atlas, so nothing of the font is left to wait for.
    for (const FontVariant face : {FontVariant::Regular, FontVariant::Bold}) {
      board.fonts.mark_sdf_failed("round", face, "gone");
      board.fonts.mark_vector_failed("round", face, "gone");
    }
    const EntityId e = board.add(layout_box(100.0f, "ab"));
    EXPECT_TRUE(board.sync(e));
    EXPECT_EQ(board.laid(e).lines[0].trimmed_width, 16.0f);  // half the size per character
  }
  {  // One failed face settles the font: its text is measured with the nearest face that
     // loaded, regular for bold, and any for regular.
    LayoutBoard board;
    // Aspect 2 doubles the advances, so a letter measures 5 × 1.6 × 2 = 16 with this atlas instead
    // of 8. The width thus tells which face was used.
    board.fonts = testing::round_fonts(testing::round_atlas(2.0f));
    board.fonts.mark_vector_failed("round", FontVariant::Regular, "gone");
    board.fonts.mark_sdf_failed("round", FontVariant::Bold, "gone");
    board.fonts.mark_vector_failed("round", FontVariant::Bold, "gone");
    TextBoxContent box = layout_box(100.0f, "ab");
    text_box::SpanStyle bold;
    bold.bold = true;
    // Only "b" is bold, and it is the glyph at index 1 that is checked below.
    box.content = text_box::RichContent::from_text_with_spans("ab", {{1, 2, bold}});
    const EntityId e = board.add(std::move(box));
    EXPECT_TRUE(board.sync(e));
    EXPECT_EQ(board.runs(e).at(0)->font_id, "round");
    EXPECT_EQ(board.laid(e).lines[0].glyphs.at(1).advance, 16.0f);  // the regular face, aspect 2

    LayoutBoard only_bold;
    only_bold.fonts = testing::round_fonts();
    only_bold.fonts.sdf_fonts.clear();
    // Here the wide atlas belongs to the bold face, so an advance of 16 for plain text can come
    // only from there.
    only_bold.fonts.store_sdf("round", FontVariant::Bold, testing::round_atlas(2.0f));
    only_bold.fonts.mark_sdf_failed("round", FontVariant::Regular, "gone");
    for (const FontVariant face : {FontVariant::Regular, FontVariant::Bold}) {
      only_bold.fonts.mark_vector_failed("round", face, "gone");
    }
    const EntityId plain = only_bold.add(layout_box(100.0f, "ab"));
    EXPECT_TRUE(only_bold.sync(plain));
    EXPECT_EQ(only_bold.laid(plain).lines[0].glyphs.at(0).advance, 16.0f);  // the bold face
  }
  {  // A font still loading is waited for.
    LayoutBoard board;
    // This font has a regular signed-distance atlas but no vector atlas and no recorded failure,
    // so its loading is not settled.
    board.fonts = testing::round_fonts();
    const EntityId e = board.add(layout_box(100.0f, "ab"));
    EXPECT_FALSE(board.sync(e));
    EXPECT_FALSE(board.box(e).layoutCache);
  }
}

// A scale on the transform is moved into the box's own size and then reset to 1, so the text is
// laid out at its real size. Width becomes 200 × 2 = 400 and height 60 × 1 = 60. In the font
// scaling mode the size grows by 1.5, the mean of the two scales, from 16 to 24.
TEST(TextLayout, TransformScaleIsBakedIntoTheText) {
  struct Case {
    const char* name;
    text_box::TextResizeMode mode;
    bool skip;
    float font_size;
    float width;
    varkel_core::Vec2 scale;
  };
  for (const Case c : {Case{"scale font", text_box::TextResizeMode::ScaleFont, false, 24.0f, 400.0f, {1.0f, 1.0f}},
                       Case{"fixed font", text_box::TextResizeMode::FixedFont, false, 16.0f, 400.0f, {1.0f, 1.0f}},
                       Case{"not baked", text_box::TextResizeMode::ScaleFont, true, 16.0f, 200.0f, {2.0f, 1.0f}}}) {
    SCOPED_TRACE(c.name);
    LayoutBoard board;
    TextBoxContent box = layout_box(200.0f, "ab");
    box.height = 60.0f;
    box.resizeMode = c.mode;
    // With the flag off, a layout found afterwards can have been caused only by the baked scale.
    box.needsLayout = false;
    const EntityId e = board.add(std::move(box), Transform{{0.0f, 0.0f}, {2.0f, 1.0f}, 0.0f, 0.0f});
    // The marker component leaves the scale to someone else: transform, width and font size must
    // all stay as they were.
    if (c.skip) (void)board.world.insert(e, core_components::SkipTextScaleBake{});
    EXPECT_TRUE(board.sync(e));
    const TextBoxContent& after = board.box(e);
    EXPECT_EQ(after.fontSize, c.font_size);
    EXPECT_EQ(after.baseFontSize, c.font_size);
    EXPECT_EQ(after.width, c.width);
    EXPECT_EQ(after.height, 60.0f);
    EXPECT_EQ(board.world.get<Transform>(e)->scale, c.scale);
    EXPECT_EQ(after.layoutCache.has_value(), !c.skip);  // a scale alone lays nothing out
  }
}

// The cut shortens both the run and the background behind it. While the box is edited nothing is
// cut, so the whole text stays reachable.
TEST(TextLayout, SingleLineEndsInEllipsis) {
  // "xy" plain, "cdefgh" on a background: the inner width 44 holds "xy" and "cd" before "...".
  SpanStyle marked;
  marked.bgColor = text_box::Rgba{1.0f, 1.0f, 0.0f, 1.0f};
  for (const bool editing : {false, true}) {
    LayoutBoard board;
    TextBoxContent box = layout_box(60.0f, "", 10.0f);
    box.content = RichContent::from_text_with_spans("xycdefgh", {StyledRange{2, 8, marked}});
    box.singleLine = true;
    box.isEditing = editing;
    const EntityId e = board.add(std::move(box));
    ASSERT_TRUE(board.sync(e));
    const auto runs = board.runs(e);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(board.box(e).bgRects.size(), 1u);
    const auto rect = board.box(e).bgRects[0].rect;
    // The background starts after the padding and "xy": 8 + 2 × 5 = 18.
    EXPECT_EQ(rect[0], 18.0f);
    if (editing) {
      EXPECT_EQ(runs[1]->text, "cdefgh");
      // Six letters of 5, the full marked text.
      EXPECT_EQ(rect[2], 30.0f);
    } else {
      EXPECT_EQ(runs[1]->text, "cd...");
      EXPECT_EQ(rect[2], 25.0f);  // shortened to the cut at 18 + 10 + 15
    }
  }
}

// The height follows from 12.5 for one line, three steps of 15 and twice the padding: 12.5 + 45 +
// 22.5 = 80. A box of 50 grows to that unless clipping, shrinking to fit or an owner of the height
// keeps it at 50.
TEST(TextLayout, BoxGrowsToItsTextUnlessItsHeightIsHeld) {
  // Four lines of size 10 at line height 1.5 with padding 11.25: content height 80.
  enum class Hold { None, Clip, Fit, Owner };
  for (const Hold hold : {Hold::None, Hold::Clip, Hold::Fit, Hold::Owner}) {
    LayoutBoard board;
    TextBoxContent box = layout_box(100.0f, "a\nb\nc\nd", 10.0f);
    box.lineHeight = 1.5f;
    box.padding = 11.25f;
    box.height = 50.0f;
    box.overflowClip = hold == Hold::Clip;
    if (hold == Hold::Fit) box.autoFit = text_box::AutoFitMode::ShrinkToFit;
    const EntityId e = board.add(std::move(box));
    if (hold == Hold::Owner) (void)board.world.insert(e, OwnerManagedTextBoxHeight{});
    ASSERT_TRUE(board.sync(e));
    // The number of the case is printed on failure, since the loop sets no trace of its own.
    EXPECT_EQ(board.box(e).height, hold == Hold::None ? 80.0f : 50.0f) << static_cast<int>(hold);
  }
}

// The scroll limit is the overflow rounded down to whole line steps: 50 / 20 gives 2 steps, so 40.
// The requested 100 is brought back to that and written to the box.
TEST(TextLayout, ClippedScrollStopsAtWholeLines) {
  // Six lines 20 apart: text height 112.5 in 62.5, an overflow of 50, so at most two lines.
  LayoutBoard board;
  TextBoxContent box = layout_box(100.0f, "a\nb\nc\nd\ne\nf", 10.0f);
  box.lineHeight = 2.0f;
  box.padding = 0.0f;
  box.height = 62.5f;
  box.overflowClip = true;
  box.scrollOffset = 100.0f;
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  EXPECT_EQ(board.box(e).scrollOffset, 40.0f);
  // Runs above the clip are left out: the first shown is "c", at baseline 50 - 40.
  const auto runs = board.runs(e);
  ASSERT_FALSE(runs.empty());
  // "b" has its baseline at 30 - 40 = -10, above the top of the clip, and gets no run.
  EXPECT_EQ(runs[0]->text, "c");
  EXPECT_EQ(board.run_at(e, 0).position.y, 10.0f);
}

// A rotation close to zero counts as none, and a box being edited is shown upright whatever its
// rotation. The rotation goes to the runs, not to the layout.
TEST(TextLayout, OnlyAClearRotationTurnsTheText) {
  struct Case {
    float rotation;
    bool editing;
    float expected;
  };
  for (const Case c : {Case{0.0005f, false, 0.0f}, Case{0.5f, false, 0.5f}, Case{0.5f, true, 0.0f}}) {
    LayoutBoard board;
    TextBoxContent box = layout_box(100.0f, "ab");
    box.textRotation = c.rotation;
    box.isEditing = c.editing;
    const EntityId e = board.add(std::move(box));
    ASSERT_TRUE(board.sync(e));
    EXPECT_EQ(board.run_at(e, 0).rotation, c.expected);
  }
}

// Names are code points in hexadecimal joined by hyphens. "zz" is not hexadecimal, "d800" is a
// surrogate and no character, and "1f44d-" ends in an empty part.
TEST(TextLayout, EmojiMapTakesTheVariationSelector) {
  const emoji::EmojiGlyphMap map = emoji_map_from_names({"1f44d", "2764-fe0f", "zz", "d800", "1f44d-"});
  EXPECT_EQ(map.get_icon_name("\U0001F44D"), "1f44d");
  EXPECT_EQ(map.get_icon_name("\U0001F44D\uFE0F"), "1f44d");
  EXPECT_EQ(map.get_icon_name("\u2764\uFE0F"), "2764-fe0f");
  // The selector is optional only for a name written without it. A name that includes it is not
  // found by the bare character.
  EXPECT_FALSE(map.get_icon_name("\u2764"));
  EXPECT_EQ(map.icons.size(), 3u);

  // Laid out, an emoji takes the font size as its width, with or without the selector.
  for (const std::string_view text : {"a\U0001F44D", "a\U0001F44D\uFE0F"}) {
    LayoutBoard board;
    // The names of the available emoji reach the layout through this world resource, so it has to
    // be there before the sync.
    board.world.insert_resource(varkel_plugin_svg::AtlasGlyphNames{{"1f44d"}});
    const EntityId e = board.add(layout_box(200.0f, text));
    ASSERT_TRUE(board.sync(e));
    const auto& glyphs = board.laid(e).lines[0].glyphs;
    // The selector joins the cluster of its emoji and adds no third glyph.
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[1].advance, 16.0f);
  }
}

// The flag only asks for a check. If the inputs match those of the last layout, the sync clears
// the flag, counts a skip and still returns true.
TEST(TextLayout, UnchangedBoxIsSkippedBySignature) {
  LayoutBoard board;
  const EntityId e = board.add(layout_box(100.0f, "ab"));
  ASSERT_TRUE(board.sync(e));
  // The counter does not belong to the board, so it is reset after the first layout to count just
  // what follows.
  text_layout_skips() = 0;
  board.world.get_mut<TextBoxContent>(e)->needsLayout = true;
  EXPECT_TRUE(board.sync(e));
  EXPECT_EQ(text_layout_skips(), 1u);
  EXPECT_FALSE(board.box(e).needsLayout);
  // A changed width is laid out.
  board.world.get_mut<TextBoxContent>(e)->needsLayout = true;
  board.world.get_mut<TextBoxContent>(e)->width = 50.0f;
  EXPECT_TRUE(board.sync(e));
  // An unchanged count shows that the second request did lead to a layout.
  EXPECT_EQ(text_layout_skips(), 1u);
  EXPECT_EQ(board.world.get<core_components::BoundingBox>(e)->max.x, 50.0f);
}

// Decides whether a box is laid out at once or may wait. Without a view there is nothing to
// measure against, so the answer is yes at any distance.
TEST(TextLayout, LayoutImmediateNearTheView) {
  const View view{0.0f, 0.0f, 500.0f, 500.0f, 1.0f};
  VoskWorld world;
  // The bounds are centred on the transform and always 20 wide, so a case varies only position and
  // height.
  const auto boxed = [&](float x, float height) {
    return world.spawn(Transform{{x, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f},
                       core_components::BoundingBox{{-10.0f, -height / 2.0f}, {10.0f, height / 2.0f}});
  };
  EXPECT_TRUE(layout_immediate(world, boxed(5000.0f, 20.0f), std::nullopt));
  const EntityId child = boxed(5000.0f, 20.0f);
  (void)world.insert(child, core_components::Parent{boxed(0.0f, 20.0f)});
  // The child is far outside by its own transform, yet having a parent is enough for an immediate
  // layout.
  EXPECT_TRUE(layout_immediate(world, child, view));
  EXPECT_FALSE(layout_immediate(world, boxed(0.0f, 8.0f), view));  // under 10 pixels tall
  EXPECT_TRUE(layout_immediate(world, boxed(800.0f, 20.0f), view));  // 300 past the edge, margin 400
  // 500 past the edge, which is beyond the margin.
  EXPECT_FALSE(layout_immediate(world, boxed(1000.0f, 20.0f), view));
  EXPECT_TRUE(layout_immediate(world, world.spawn(Transform{{800.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}), view));
}

}  // namespace
}  // namespace varkel_plugin_text::system
