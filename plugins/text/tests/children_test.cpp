// The child entities of laid-out text boxes, and the caret redrawn without a layout.
#include <varkel_plugin_text/children.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "test_fonts.hpp"

namespace varkel_plugin_text::system {
namespace {

namespace core_components = varkel_core::components;
namespace shape = varkel_plugin_shape_element::components;
using core_components::LocalZ;
using core_components::ZIndex;
using editing::Cursor;
using editing::Selection;
using text_box::RichContent;
using text_box::SpanStyle;
using text_box::StyledRange;
using varkel_core::ui_event::EntityOwner;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_text_element::components::TextContent;

// Both font sizes are set to 10, so that advances and baselines in the tests are easy to work out.
TextBoxContent children_box(float width, std::string_view text) {
  TextBoxContent box = TextBoxContent(width).with_font("round").with_text(text);
  box.fontSize = 10.0f;
  box.baseFontSize = 10.0f;
  return box;
}

// One world and one set of fonts per test, with the steps the tests repeat. box and links
// dereference the component, so the entity must hold it; add gives no links, so a sync comes
// first. Both return references into the world, so fetch them again after a sync that may change
// them.
struct ChildrenBoard {
  VoskWorld world;
  FontManager fonts = testing::loaded_round_fonts();

  EntityId add(TextBoxContent box) { return world.spawn(std::move(box), core_components::Transform{}); }
  bool sync(EntityId e) { return sync_textbox(e, world, fonts); }
  TextBoxContent& box(EntityId e) { return *world.get_mut<TextBoxContent>(e); }
  const TextBoxLinks& links(EntityId e) const { return *world.get<TextBoxLinks>(e); }
  void relayout(EntityId e) {
    // Setting needsLayout and dropping the stored signature makes an unchanged box go through a
    // full layout again.
    box(e).needsLayout = true;
    (void)world.remove<components::TextLayoutSignature>(e);
    // A failure here ends this helper but not the test that called it.
    ASSERT_TRUE(sync(e));
  }
};

TEST(TextChildren, StackingAroundTheBox) {
  ChildrenBoard board;
  board.world.insert_resource(varkel_plugin_svg::AtlasGlyphNames{{"1f44d"}});
  SpanStyle marked;
  marked.bgColor = text_box::Rgba{1.0f, 1.0f, 0.0f, 1.0f};
  marked.underline = true;
  TextBoxContent box = children_box(200.0f, "");
  // Marking bytes 0 to 2 splits the letters into the runs "ab" and "cd"; the thumbs-up becomes an
  // emoji entity, not a third run.
  box.content = RichContent::from_text_with_spans("abcd\U0001F44D", {StyledRange{0, 2, marked}});
  box.fillColor = text_box::Rgba{1.0f, 1.0f, 1.0f, 1.0f};
  box.isEditing = true;
  box.selection = Selection{Cursor{1, true}, Cursor{3, true}};
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  // The box takes z 2, leaving two steps below for its fill and span backgrounds and two above for
  // text and caret.
  EXPECT_EQ(*board.world.get<ZIndex>(e), (ZIndex{2, 1}));

  const TextBoxLinks& links = board.links(e);
  struct Expect {
    const char* kind;
    std::vector<EntityId> children;
    std::int32_t z;
    std::uint32_t local;
  };
  const std::vector<Expect> table{
      {"fill", {*links.fillRect}, 0, 1},      {"span background", links.backgroundRects, 1, 1},
      {"decoration", links.decorations, 2, 3}, {"run", links.textRuns, 3, 2}, {"emoji", links.emojis, 3, 2},
      {"selection", links.selectionRects, 3, 4}, {"caret", {*links.caretLine}, 4, 5},
  };
  for (const Expect& row : table) {
    SCOPED_TRACE(row.kind);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(row.children.empty());
    for (const EntityId child : row.children) {
      EXPECT_EQ(board.world.get<ZIndex>(child)->value, row.z);
      EXPECT_EQ(board.world.get<LocalZ>(child)->value, row.local);
      EXPECT_EQ(board.world.get<core_components::Parent>(child)->entity, e);
      EXPECT_EQ(board.world.get<core_components::NonSelectable>(child) != nullptr, std::string(row.kind) != "run");
    }
  }
  EXPECT_EQ(links.textRuns.size(), 2u);
  EXPECT_EQ(board.world.get<LineGeometry>(*links.caretLine)->thickness, 1.3f);

  // Hosted by a shape that paints its own fill, the backgrounds stand at the box's z.
  (void)board.world.insert(e, shape::Geometry::sized(shape::ShapeKind::Rect, 200.0f, 40.0f));
  (void)board.world.insert(e, shape::Fill::solid(shape::ShapeColor{1.0f, 0.0f, 0.0f, 1.0f}));
  board.relayout(e);
  // Both leave their places below the box, 0 and 1, for its own z of 2.
  EXPECT_EQ(board.world.get<ZIndex>(*board.links(e).fillRect)->value, 2);
  EXPECT_EQ(board.world.get<ZIndex>(board.links(e).backgroundRects.at(0))->value, 2);

  // Without a fill colour the fill entity goes.
  const EntityId fill = *board.links(e).fillRect;
  // The id was saved first because the link is gone after the layout, and the entity itself has to
  // be checked in the world.
  board.box(e).fillColor.reset();
  board.relayout(e);
  EXPECT_FALSE(board.links(e).fillRect);
  EXPECT_FALSE(board.world.contains(fill));
}

TEST(TextChildren, RunsAreReusedByPositionAndNotRewrittenWhenUnchanged) {
  ChildrenBoard board;
  const EntityId e = board.add(children_box(200.0f, "a\nb\nc"));
  ASSERT_TRUE(board.sync(e));
  const std::vector<EntityId> first = board.links(e).textRuns;
  ASSERT_EQ(first.size(), 3u);

  // Clearing the marks here means the check below sees what the second layout alone wrote.
  board.world.dirty.clear();
  board.relayout(e);
  EXPECT_EQ(board.links(e).textRuns, first);
  for (const EntityId run : first) EXPECT_FALSE(board.world.dirty.is_component_changed<TextContent>(run));

  // Three lines become two: the first two runs keep their entities, the second gets new text, and
  // the third entity is despawned.
  board.box(e).set_text("a\nx");
  board.relayout(e);
  ASSERT_EQ(board.links(e).textRuns.size(), 2u);
  EXPECT_EQ(board.links(e).textRuns[0], first[0]);
  EXPECT_EQ(board.links(e).textRuns[1], first[1]);
  EXPECT_EQ(board.world.get<TextContent>(first[1])->text, "x");
  EXPECT_TRUE(board.world.dirty.is_component_changed<TextContent>(first[1]));
  EXPECT_FALSE(board.world.contains(first[2]));
}


TEST(TextChildren, ARunDespawnedElsewhereIsReplacedByALiveOne) {
  ChildrenBoard board;
  const EntityId e = board.add(children_box(200.0f, "a\nb"));
  ASSERT_TRUE(board.sync(e));
  const std::vector<EntityId> first = board.links(e).textRuns;
  ASSERT_EQ(first.size(), 2u);
  // The links still name this entity, so the next layout has to notice that it is gone.
  ASSERT_TRUE(board.world.despawn(first[0]));

  board.box(e).set_text("x\ny");
  board.relayout(e);
  const std::vector<EntityId>& runs = board.links(e).textRuns;
  ASSERT_EQ(runs.size(), 2u);
  // The survivor moves up to the first place and a new entity takes the second.
  EXPECT_EQ(runs[0], first[1]);
  for (const auto& [run, text] : {std::pair{runs[0], "x"}, std::pair{runs[1], "y"}}) {
    const auto* content = board.world.get<TextContent>(run);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text, text);
  }
}
TEST(TextChildren, EmojiAreIconsReusedByPosition) {
  using varkel_plugin_svg::components::SvgIconSource;
  ChildrenBoard board;
  // Glyph names are the code points in hex, joined by a dash, so the heart with its variation
  // selector is "2764-fe0f".
  board.world.insert_resource(varkel_plugin_svg::AtlasGlyphNames{{"1f44d", "2764-fe0f"}});
  const EntityId e = board.add(children_box(200.0f, "a\U0001F44D\n\u2764\uFE0F\U0001F44D"));
  ASSERT_TRUE(board.sync(e));
  const std::vector<EntityId> first = board.links(e).emojis;
  ASSERT_EQ(first.size(), 3u);
  const auto& lines = board.box(e).layoutCache->lines;
  const auto& thumb = lines[0].glyphs[1];
  const SvgIconSource* icon = board.world.get<SvgIconSource>(first[0]);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(*icon, (SvgIconSource{"1f44d", "/assets/emoji/system_emoji.atlas", 10.0f, 10.0f, std::nullopt, 1.0f}));
  EXPECT_EQ(board.world.get<SvgIconSource>(first[1])->icon_name, "2764-fe0f");
  // Centred on its cluster's advance, a little above the baseline, in a square of its size.
  const auto* at = board.world.get<core_components::Transform>(first[0]);
  EXPECT_FLOAT_EQ(at->position.x, thumb.x + thumb.advance / 2.0f);
  EXPECT_LT(at->position.y, lines[0].baseline);
  EXPECT_GT(at->position.y, lines[0].baseline - lines[0].ascent);
  EXPECT_EQ(*board.world.get<core_components::BoundingBox>(first[0]),
            (core_components::BoundingBox{{-5.0f, -5.0f}, {5.0f, 5.0f}}));

  // Fewer emoji keep the first entities and let the rest go; privacy hides them all.
  board.box(e).set_text("\u2764\uFE0F");
  board.relayout(e);
  EXPECT_EQ(board.links(e).emojis, std::vector<EntityId>{first[0]});
  // This entity showed the thumb before, so keeping it also means rewriting its icon.
  EXPECT_EQ(board.world.get<SvgIconSource>(first[0])->icon_name, "2764-fe0f");
  EXPECT_FALSE(board.world.contains(first[1]));
  EXPECT_FALSE(board.world.contains(first[2]));
  // Viewer u2 differs from the owner u1 inserted next; both are needed before the text counts as
  // hidden.
  board.world.insert_resource(core_components::runtime_resources::PrivacyMode{"u2", true});
  (void)board.world.insert(e, EntityOwner{"u1"});
  board.relayout(e);
  EXPECT_TRUE(board.links(e).emojis.empty());
  EXPECT_FALSE(board.world.contains(first[0]));
}

TEST(TextChildren, PrivacyShowsBarsForOtherUsersText) {
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::string viewer;
    bool hidden;
  };
  // Text is hidden when it has a non-empty owner other than the viewer. An empty viewer id does
  // not match the owner u1, so it hides too, whereas an empty or missing owner leaves the text
  // shown.
  for (const Case& c : {Case{"other user", "u1", "u2", true}, Case{"the owner", "u1", "u1", false},
                        Case{"no viewing id", "u1", "", true}, Case{"empty owner", "", "u2", false},
                        Case{"no owner", std::nullopt, "u2", false}}) {
    SCOPED_TRACE(c.name);
    ChildrenBoard board;
    board.world.insert_resource(core_components::runtime_resources::PrivacyMode{c.viewer, true});
    SpanStyle marked;
    marked.bgColor = text_box::Rgba{1.0f, 1.0f, 0.0f, 1.0f};
    TextBoxContent box = children_box(200.0f, "");
    // The mark on "ab" gives the shown cases a background, so its absence in the hidden ones means
    // something; the blank line checks that no bar is drawn for it.
    box.content = RichContent::from_text_with_spans("ab\n\ncd", {StyledRange{0, 2, marked}});
    const EntityId e = board.add(std::move(box));
    if (c.owner) (void)board.world.insert(e, EntityOwner{*c.owner});
    ASSERT_TRUE(board.sync(e));
    const TextBoxLinks& links = board.links(e);
    ASSERT_EQ(links.textRuns.size(), 2u);  // bars for the two lines of text, none for the blank one
    for (const EntityId child : links.textRuns) {
      // A bar is a shape in the place of a run: it has a geometry and no text, and a visible run
      // the reverse.
      EXPECT_EQ(board.world.get<TextContent>(child) == nullptr, c.hidden);
      EXPECT_EQ(board.world.get<shape::Geometry>(child) != nullptr, c.hidden);
    }
    EXPECT_EQ(links.backgroundRects.empty(), c.hidden);
    // The box's own bgRects must be emptied as well, since the UI JSON is written from them.
    EXPECT_EQ(board.box(e).bgRects.empty(), c.hidden);
  }
}

TEST(TextChildren, HostEditorDrawsAllButTheFill) {
  ChildrenBoard board;
  TextBoxContent box = children_box(200.0f, "ab");
  box.fillColor = text_box::Rgba{1.0f, 1.0f, 1.0f, 1.0f};
  // With jsEditing the runs and the caret are left to the host even though the box is being
  // edited; the fill is still drawn here.
  box.jsEditing = true;
  box.isEditing = true;
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  const TextBoxLinks& links = board.links(e);
  EXPECT_TRUE(links.fillRect);
  EXPECT_TRUE(links.textRuns.empty());
  EXPECT_FALSE(links.caretLine);
}

TEST(TextChildren, ClipKeepsRunsWithinTheBox) {
  // Baselines 10 apart scrolled by 10 sit at 0, 10, 20 and 30 in a box of height 30: the
  // one at 0 is cut, the one at exactly 30 is drawn.
  ChildrenBoard board;
  TextBoxContent box = children_box(200.0f, "a\nb\nc\nd");
  // Line height 1 at size 10 gives the spacing of 10, and no padding puts the first baseline at 10
  // before the scroll.
  box.lineHeight = 1.0f;
  box.padding = 0.0f;
  box.height = 30.0f;
  box.overflowClip = true;
  box.scrollOffset = 10.0f;
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  std::vector<std::string> drawn;
  for (const EntityId run : board.links(e).textRuns) drawn.push_back(board.world.get<TextContent>(run)->text);
  EXPECT_EQ(drawn, (std::vector<std::string>{"b", "c", "d"}));
}

TEST(TextChildren, CaretRefreshFromTheCachedLayout) {
  ChildrenBoard board;
  TextBoxContent box = children_box(200.0f, "a\nb\nc\nd");
  box.isEditing = true;
  // Each line is one letter and a break, so "c" starts at byte 4 and "d" at 6; the count of -3
  // below is reduced to one step.
  box.selection = Selection{Cursor{6, true}, Cursor{6, true}};  // start of "d"
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  const auto lines = board.box(e).layoutCache->lines;

  // Three lines up moves one line.
  board.box(e).pendingVerticalMove = -3;
  ASSERT_TRUE(board.sync(e));
  EXPECT_EQ(board.box(e).selection.focus.index, 4u);
  EXPECT_FALSE(board.box(e).pendingVerticalMove);
  EXPECT_EQ(board.box(e).layoutCache->lines, lines);

  // A drag selects from its start to its latest point and keeps the start.
  const float y0 = lines[0].baseline - 2.0f;
  const float y2 = lines[2].baseline - 2.0f;
  board.box(e).dragStart = std::pair{8.0f, y0};
  board.box(e).dragCurrent = std::pair{20.0f, y2};
  ASSERT_TRUE(board.sync(e));
  // x 8 picks the start of "a", while x 20 is past the end of the one-letter line, so the focus
  // lands behind "c", at byte 5.
  EXPECT_EQ(board.box(e).selection.anchor.index, 0u);
  EXPECT_EQ(board.box(e).selection.focus.index, 5u);
  EXPECT_FALSE(board.box(e).dragCurrent);
  // dragStart stays for the next pointer move, while dragCurrent is used up once applied.
  EXPECT_TRUE(board.box(e).dragStart);
  EXPECT_FALSE(board.links(e).selectionRects.empty());
  EXPECT_TRUE(board.links(e).caretLine);
}

TEST(TextChildren, CaretBelowAClippedViewAsksForALayout) {
  ChildrenBoard board;
  TextBoxContent box = children_box(200.0f, "a\nb\nc\nd\ne\nf");
  box.height = 40.0f;
  box.padding = 0.0f;
  box.overflowClip = true;
  box.isEditing = true;
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  const EntityId caret = *board.links(e).caretLine;
  EXPECT_EQ(board.box(e).scrollOffset, 0.0f);

  board.box(e).selection = Selection{Cursor{10, true}, Cursor{10, true}};  // on "f"
  // Asks for the caret to be redrawn from the cached layout, without needsLayout.
  board.box(e).overlayDirty = true;
  ASSERT_TRUE(board.sync(e));
  // This sync finds the caret on the sixth line, below the height of 40, and asks for a layout
  // while the old caret stays. The next one scrolls and draws it anew.
  EXPECT_TRUE(board.box(e).needsLayout);
  EXPECT_EQ(*board.links(e).caretLine, caret);
  EXPECT_TRUE(board.world.contains(caret));

  ASSERT_TRUE(board.sync(e));
  EXPECT_GT(board.box(e).scrollOffset, 0.0f);
  // Unlike text runs, the caret is replaced by a new entity.
  EXPECT_FALSE(board.world.contains(caret));
  const auto* line = board.world.get<LineGeometry>(*board.links(e).caretLine);
  EXPECT_LE(line->end.y, 40.0f);
}

TEST(TextChildren, ClearEditingEntitiesRemovesCaretAndSelection) {
  ChildrenBoard board;
  TextBoxContent box = children_box(200.0f, "abc");
  box.isEditing = true;
  box.selection = Selection{Cursor{0, true}, Cursor{2, true}};
  const EntityId e = board.add(std::move(box));
  ASSERT_TRUE(board.sync(e));
  const EntityId caret = *board.links(e).caretLine;
  const EntityId rect = board.links(e).selectionRects.at(0);
  // Has to despawn the entities and also empty the links, or later code would follow dead ids; the
  // text run stays.
  clear_editing_entities(board.world, e);
  EXPECT_FALSE(board.world.contains(caret));
  EXPECT_FALSE(board.world.contains(rect));
  EXPECT_FALSE(board.links(e).caretLine);
  EXPECT_TRUE(board.links(e).selectionRects.empty());
  EXPECT_EQ(board.links(e).textRuns.size(), 1u);
}

}  // namespace
}  // namespace varkel_plugin_text::system
