// The label gap pass: gaps of a label's own line and of the lines under it, the repair of
// labels whose text is gone or elsewhere, the text box fitted to its text, and a label drag.
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/label_gaps.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/render_plugin.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

#include "../../text/tests/test_fonts.hpp"

#include "line_world.hpp"

namespace varkel_plugin_line::label_gaps {
namespace {

using components::LineLabel;
using testing::json;
using testing::LineWorld;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::world_commit::PendingWorldCommit;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGapList;
using varkel_plugin_line_element::components::LineGapRect;
using varkel_plugin_text::components::TextBoxContent;

// Drives the label gap system on a small board, one pass per frame() call, with label layouts
// written by hand so that sizes are known without fonts. A test places lines and labels, runs a
// pass, and reads three kinds of result: the LineGap of a label's own line, the LineGapList of
// lines crossing other labels, and the actions queued for the commit. State carries over between
// frames through the world and the preview, so a test that counts actions may have to empty the
// queue first. One later test replaces the written layouts with the real text plugin.
struct Gaps : LineWorld {
  varkel_core::preview::PreviewState preview;
  LineLabelGapSystem gaps;

  EntityId straight(Vec2 from, Vec2 to) {
    return line(Json{{"type", "line"}, {"startX", from.x}, {"startY", from.y}, {"endX", to.x}, {"endY", to.y}}.dump());
  }
  // A label text laid out as one line of the given width, 20 high.
  EntityId labelled(EntityId on, float t, float text_width = 60, bool horizontal = true) {
    const EntityId text = label_text(on, "label");
    lay_out(text, {text_width});
    // No text pass runs in these tests, so the box is put by hand; without one the label has no
    // region at all, as the last test shows.
    world.put(text, BoundingBox{{-40, -10}, {40, 10}});
    (void)registry.add_component(world, on,
                                 Json{{"type", "line.label"}, {"textEntity", text.to_bits()}, {"positionT", t},
                                      {"horizontal", horizontal}});
    return text;
  }
  // Writes one layout line per width, trimmed and full alike, and clears needsLayout so that the
  // cache counts as current. The entity must already hold a TextBoxContent, since the pointer is
  // dereferenced unchecked.
  void lay_out(EntityId text, std::vector<float> widths) {
    auto& box = *world.get_mut<TextBoxContent>(text);
    varkel_plugin_text::layout::LayoutResult result;
    for (const float w : widths) {
      varkel_plugin_text::layout::LayoutLine line;
      line.trimmed_width = w;
      line.full_width = w;
      result.lines.push_back(line);
    }
    box.layoutCache = result;
    box.needsLayout = false;
  }
  void frame() {
    gaps.update(world, preview);
    // Emptied after each pass, so the next one finds as dirty just what the test changed in
    // between.
    world.dirty.clear();
  }
  // Takes the queued actions out and leaves an empty list, so each call returns what was queued
  // since the last one. Before anything was queued the resource may be missing, which reads as no
  // actions.
  std::vector<Json> actions() {
    auto* pending = world.resource_mut<PendingWorldCommit>();
    return pending != nullptr ? std::exchange(pending->actions, {}) : std::vector<Json>{};
  }
};

TEST(LabelGaps, CrossingLabelsCutEachOthersLine) {
  Gaps g;
  const EntityId across = g.straight({0, 0}, {200, 0});
  // The two lines meet at (100, 0), the middle of both, so each label sits on the other's line as
  // well as on its own.
  const EntityId down = g.straight({100, -100}, {100, 100});
  g.labelled(across, 0.5f);
  g.labelled(down, 0.5f);
  g.frame();
  for (const EntityId line : {across, down}) {
    const auto* list = g.world.get<LineGapList>(line);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rects.size(), 1u) << "the other's label only";
    EXPECT_NEAR(list->rects[0].center_x, 100, 1e-3);
    EXPECT_NEAR(list->rects[0].center_y, 0, 1e-3);
    const auto* gap = g.world.get<LineGap>(line);
    ASSERT_NE(gap, nullptr);
    // Width 60 + paddings 16 + 6 = 82, height 20: each half plus 2.
    EXPECT_FLOAT_EQ(gap->half_width, 43);
    EXPECT_FLOAT_EQ(gap->half_height, 12);
  }
  EXPECT_FLOAT_EQ(g.world.get<LineGapList>(across)->rects[0].half_width, 44) << "region half size + 1";

  // The last label removed: the other line's gaps go with it.
  (void)g.registry.factory("line.label")->remove_from_entity(g.world, down);
  (void)g.registry.factory("line.label")->remove_from_entity(g.world, across);
  g.frame();
  EXPECT_EQ(g.world.get<LineGapList>(across), nullptr);
  EXPECT_EQ(g.world.get<LineGapList>(down), nullptr);
}

// The crossing test takes the label's box on the board, grown by 2: a line through a corner of
// that box gets a gap although it misses the turned label itself.
TEST(LabelGaps, ALineThroughACornerOfATurnedLabelsBox) {
  Gaps g;
  const EntityId diagonal = g.straight({0, 0}, {200, 200});
  const EntityId corner = g.straight({120, 62}, {160, 62});
  const EntityId away = g.straight({150, 30}, {190, 30});
  // Not horizontal, so the label turns with its line by 45 degrees around (100, 100). Half sizes
  // 41 and 10 reach (41 + 10) × 0.7071 = 36.06 along each axis, 38.06 when grown. The box thus
  // starts at 61.94, and the line at y = 62 just enters it while the one at y = 30 stays clear.
  g.labelled(diagonal, 0.5f, 60, false);
  g.frame();
  ASSERT_NE(g.world.get<LineGapList>(corner), nullptr);
  EXPECT_NEAR(g.world.get<LineGapList>(corner)->rects[0].rotation, std::numbers::pi / 4, 1e-4);
  EXPECT_EQ(g.world.get<LineGapList>(away), nullptr);
}

TEST(LabelGaps, LinesThatTakeNoGaps) {
  Gaps g;
  const EntityId labelled = g.straight({0, 0}, {200, 0});
  const EntityId derived = g.straight({100, -100}, {100, 100});
  const EntityId outline = g.straight({90, -100}, {90, 100});
  g.world.put(derived, LineElementNoSelection{});
  // Put beforehand, because a list that was not there at the start could not show that the pass
  // removes it.
  g.world.put(derived, LineGapList{{LineGapRect{1, 1, 1, 1, 0}}});
  g.world.put(outline, varkel_plugin_shape_element::components::Geometry::sized(
                                    varkel_plugin_shape_element::components::ShapeKind::Rect, 10, 200));
  // The label reaches from about 59 to 141 on the x axis, so the lines at x = 100 and x = 90 both
  // run through it. They are left out for the components they carry, not for their place.
  g.labelled(labelled, 0.5f);
  g.frame();
  EXPECT_EQ(g.world.get<LineGapList>(derived), nullptr) << "a stale list goes";
  EXPECT_EQ(g.world.get<LineGapList>(outline), nullptr);
}

TEST(LabelGaps, ALabelWhoseTextIsGoneIsRemoved) {
  Gaps g;
  const EntityId line = g.straight({0, 0}, {200, 0});
  const EntityId text = g.labelled(line, 0.5f);
  // The first pass settles the new label and its actions are dropped, so the single action counted
  // below belongs to the despawned text.
  g.frame();
  (void)g.actions();
  (void)g.world.despawn(text);
  g.frame();
  EXPECT_EQ(g.world.get<LineLabel>(line), nullptr);
  EXPECT_EQ(g.world.get<LineGap>(line), nullptr);
  const auto actions = g.actions();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["type"], "remove_component");
  EXPECT_EQ(actions[0]["forward"][0]["component_type"], "line.label");
  // The inverse is empty: undoing this step does not bring back a label that would point to the
  // despawned text.
  EXPECT_EQ(actions[0]["inverse"], Json::array());
}

// A label's text that is not its line's child is taken back only when it is a plain text that
// no other line labels; a sticker or another label's text makes the label an orphan.
TEST(LabelGaps, LabelTextsTakenBackOrLeftAlone) {
  Gaps g;
  const EntityId line = g.straight({0, 0}, {200, 0});
  const EntityId text = g.labelled(line, 0.5f);
  (void)g.world.remove<Parent>(text);
  g.frame();
  EXPECT_EQ(g.world.get<Parent>(text)->entity, line);
  auto actions = g.actions();
  // No pass ran before this one, so the count also shows that settling a fresh label queues
  // nothing besides the new parent.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["component"]["type"], "parent");
  EXPECT_EQ(actions[0]["inverse"][0]["type"], "remove_component");
  EXPECT_EQ(actions[0]["inverse"][0]["component_type"], "parent");

  const EntityId other = g.straight({0, 100}, {200, 100});
  const EntityId board = g.world.spawn_empty();
  const EntityId sticker = g.label_text(board, "note");
  // The type is what sets this text apart: it too has a parent other than its line, but it is not
  // taken over.
  g.world.put(sticker, EntityType{"sticker"});
  (void)g.registry.add_component(g.world, other, Json{{"type", "line.label"}, {"textEntity", sticker.to_bits()}});
  // The third line names a text that the first line already labels. The pass has to drop the third
  // label and leave the first one and the text's parent as they were.
  const EntityId third = g.straight({0, 200}, {200, 200});
  (void)g.registry.add_component(g.world, third, Json{{"type", "line.label"}, {"textEntity", text.to_bits()}});
  g.frame();
  EXPECT_EQ(g.world.get<Parent>(sticker)->entity, board);
  EXPECT_EQ(g.world.get<LineLabel>(other), nullptr);
  EXPECT_EQ(g.world.get<Parent>(text)->entity, line) << "another line's label text stays with it";
  EXPECT_EQ(g.world.get<LineLabel>(third), nullptr);
  EXPECT_NE(g.world.get<LineLabel>(line), nullptr);
}

TEST(LabelGaps, TextBoxesFittedToTheirText) {
  struct Case {
    float width;
    std::vector<float> lines;
    bool editing;
    float expected;
  };
  // A line that reaches the inner width, less 0.5, counts as wrapped and asks for the full 250;
  // otherwise the box takes the widest line plus 22. For the third case that is 2 + 22 = 24, so a
  // narrow text can also shrink a box of 40.
  for (const auto& [width, lines, editing, expected] : {
           Case{250, {60}, false, 82},       // widest + 2 × 8 + 6
           Case{82.5f, {60}, false, 82.5f},  // 0.5 off: left
           Case{40, {2}, false, 24},
           Case{100, {40}, true, 100},       // editing never shrinks
           Case{100, {84, 20}, true, 250},   // wraps (84 reaches 100 − 16 − 0.5): 250, also while editing
           Case{250, {600}, false, 250},     // at most 250
       }) {
    Gaps g;
    // The parent is a bare entity without a line, so the fit depends on the text box alone.
    const EntityId text = g.label_text(g.world.spawn_empty());
    g.world.get_mut<TextBoxContent>(text)->width = width;
    g.world.get_mut<TextBoxContent>(text)->isEditing = editing;
    g.lay_out(text, lines);
    EXPECT_FLOAT_EQ(fit_label_width(g.world, text), expected) << width;
  }
}

TEST(LabelGaps, ALabelDragMovesTextAndGapsUntilTheDrop) {
  Gaps g;
  const EntityId line = g.straight({0, 0}, {200, 0});
  const EntityId down = g.straight({150, -100}, {150, 100});
  // At 0.25 the label is centred on x = 50 and ends near 91, well short of the other line at 150.
  const EntityId text = g.labelled(line, 0.25f);
  g.frame();
  EXPECT_EQ(g.world.get<LineGapList>(down), nullptr);
  (void)g.actions();
  // A drag exists in the preview alone. The point lies 5 off the line, and the region moves to x =
  // 150, while the stored position stays 0.25 and no action is queued.
  g.preview.set_custom("handle_edit_preview", varkel_core::components::handles::HandleEditPreview{
                                                  line, varkel_plugin_line_element::handle_ids::kLabelId, {150, 5}});
  g.frame();
  EXPECT_FLOAT_EQ(g.world.get<LineLabel>(line)->position, 0.25f);
  const auto* list = g.world.get<LineGapList>(down);
  ASSERT_NE(list, nullptr) << "the gaps follow the drag";
  EXPECT_NEAR(list->rects[0].center_x, 150, 1e-3);
  EXPECT_TRUE(g.actions().empty());

  // The drop writes the gap's parameter; the next pass follows up with one action.
  g.preview = {};
  // Gap and label now disagree, 0.75 against 0.25. The gap is marked as changed because frame()
  // emptied the dirty set, and the label then takes over the gap's value.
  g.world.get_mut<LineGap>(line)->t = 0.75f;
  g.world.dirty.mark_component_changed<LineGap>(line);
  g.frame();
  EXPECT_FLOAT_EQ(g.world.get<LineLabel>(line)->position, 0.75f);
  EXPECT_NEAR(g.world.get<Transform>(text)->position.x, 150, 1e-3);
  const auto actions = g.actions();
  // Forward and inverse hold the new and the old parameter in a single action, so one undo step
  // returns the label to 0.25.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["component"]["positionT"], 0.75);
  EXPECT_EQ(actions[0]["inverse"][0]["component"]["positionT"], 0.25);
}

// With fonts and the text plugin's passes: the width fitted after the text was laid out is
// laid out too, whatever else happens, so the box is framed at its fitted width.
TEST(LabelGaps, AFittedLabelIsLaidOutAtItsFittedWidth) {
  Gaps g;
  varkel_plugin_text::plugin::TextPlugin text_plugin{g.clock};
  // The fonts are shared before the first update, and the text is set to the "round" font, so the
  // plugin can measure it.
  varkel_plugin_text_element::font_loading::share_with_world(
      g.world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(
                   varkel_plugin_text::testing::loaded_round_fonts()));
  const EntityId line = g.straight({0, 0}, {400, 0});
  const EntityId text = g.label_text(line, "Yes");
  g.world.get_mut<TextBoxContent>(text)->fontId = "round";
  (void)g.registry.add_component(g.world, line,
                                 Json{{"type", "line.label"}, {"textEntity", text.to_bits()}, {"positionT", 0.5}});
  // Each round lays the text out first and fits the width afterwards. A changed width needs
  // another layout in the next round, so a single round would not show the settled state.
  for (int i = 0; i < 10; ++i) {
    text_plugin.update_world(g.world, {}, g.clock.now_ms());
    g.frame();
  }
  const auto& box = *g.world.get<TextBoxContent>(text);
  ASSERT_TRUE(box.layoutCache);
  EXPECT_FALSE(box.needsLayout);
  EXPECT_LT(box.width, 250.0f) << "fitted to its text";
  // Fitting again returns the width already stored, so further passes have nothing left to change.
  EXPECT_FLOAT_EQ(fit_label_width(g.world, text), box.width) << "settled";
  const auto* bounds = g.world.get<BoundingBox>(text);
  ASSERT_NE(bounds, nullptr);
  EXPECT_NEAR(bounds->max.x - bounds->min.x, box.width, 0.01f);
}

TEST(LabelGaps, NoBoxNoRegion) {
  Gaps g;
  const EntityId line = g.straight({0, 0}, {200, 0});
  const EntityId down = g.straight({100, -100}, {100, 100});
  const EntityId text = g.labelled(line, 0.5f);
  (void)g.world.remove<BoundingBox>(text);
  g.frame();
  // With no box to measure, the pass leaves the gap's size as it was, and the crossing line gets
  // no list.
  EXPECT_FLOAT_EQ(g.world.get<LineGap>(line)->half_width, 10) << "left at its first size";
  EXPECT_EQ(g.world.get<LineGapList>(down), nullptr);
  // The cache resource exists even when it holds no region, which is why it can be dereferenced
  // here.
  EXPECT_TRUE(g.world.resource<LineLabelRegionCache>()->regions.empty());
}

}  // namespace
}  // namespace varkel_plugin_line::label_gaps
