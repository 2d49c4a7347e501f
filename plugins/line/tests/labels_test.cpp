// A label's life: a double-click on a line becomes a label in editing with one undoable action;
// the text follows its line; a blank label is removed once editing ended, with one undoable
// action, postponed while its text is still edited; the line system drives both.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/exited_interactive.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::labels {
namespace {

using components::LineLabel;
using components::PendingLineLabel;
using components::PendingLineLabelCleanup;
using testing::json;
using testing::LineWorld;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::InteractiveChanged;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::exited_interactive::ExitedInteractive;
using varkel_core::world_commit::PendingWorldCommit;
using varkel_plugin_line_element::components::LineDoubleClickMarker;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;

// Empties the list as it reads it, so each call returns just the actions made since the last one.
// Tests call it after their setup to drop the action that created the label. A world without the
// resource has no actions.
std::vector<Json> take_actions(LineWorld& w) {
  auto* pending = w.world.resource_mut<PendingWorldCommit>();
  return pending != nullptr ? std::exchange(pending->actions, {}) : std::vector<Json>{};
}

// Applies one list of an action's commands, as undo and redo do.
void apply(LineWorld& w, const Json& commands) {
  // A failed ASSERT in this helper returns from the helper only; the calling test goes on and its
  // own checks run against a half-applied list.
  const auto list = varkel_core::world_command::list_from_json(commands);
  ASSERT_TRUE(list);
  // Runs over the whole list before the first command is applied. The spawned text has to come
  // back under its recorded id, because later commands in the same list, such as the one adding
  // the label, name it by that id.
  varkel_core::world_command::prepare_spawn_entities(w.world, *list);
  for (const auto& command : *list) {
    const auto applied = varkel_core::world_command::apply_command(w.world, w.registry, command);
    ASSERT_TRUE(applied) << varkel_core::world_command::to_string(applied.error());
  }
}

// A line from (0, 0) to (100, 0) double-clicked at x, and its label made.
struct Labelled {
  // The world must be declared before the line, since members are initialised in the order of
  // declaration and the line is spawned into it.
  LineWorld w;
  EntityId line = w.line(R"({"type": "line", "endX": 100})");
  EntityId text;

  explicit Labelled(float x = 25.0f) {
    // The marker lies 3 off the line, so the label's position has to come from projecting it. With
    // the default x of 25 on a line of 100 that is 0.25.
    w.world.put(line, LineDoubleClickMarker{{x, 3.0f}});
    const auto created = process_pending_line_labels(w.world);
    // ASSERT cannot be used in a constructor, as it returns a value-less result; if nothing was
    // created, at() throws instead of reading past the end.
    EXPECT_EQ(created.size(), 1u);
    text = created.at(0);
  }
  // Looks the component up on each call instead of keeping a reference, which changes to the world
  // could invalidate. It must not be called once the text is despawned, as the lookup result is
  // dereferenced unchecked.
  TextBoxContent& box() { return *w.world.get_mut<TextBoxContent>(text); }
};

TEST(LineLabels, DoubleClickMakesALabelInEditing) {
  Labelled l;
  auto& world = l.w.world;
  // One call takes the double-click through both stages: the marker becomes a pending label and
  // the pending label becomes a real one, so neither component may remain.
  EXPECT_EQ(world.get<LineDoubleClickMarker>(l.line), nullptr);
  EXPECT_EQ(world.get<PendingLineLabel>(l.line), nullptr);
  EXPECT_EQ(*world.get<LineLabel>(l.line), (LineLabel{l.text, 0.25f, 0.0f, true}));
  EXPECT_EQ(*world.get<LineGap>(l.line), (LineGap{10, 10, l.text, 0.25f, 0.0f}));
  EXPECT_TRUE(world.get<InteractiveChanged>(l.line)->changed);
  EXPECT_TRUE(world.dirty.is_component_changed<LineGeometry>(l.line));

  // The text sits on the line at y = 0, not at the 3 where the click was. Its box is centred on
  // that point, so the width of 250 reaches 125 to each side.
  EXPECT_EQ(world.get<Transform>(l.text)->position, (Vec2{25, 0}));
  EXPECT_EQ(*world.get<BoundingBox>(l.text), (BoundingBox{{-125, -17.5f}, {125, 17.5f}}));
  EXPECT_EQ(world.get<Parent>(l.text)->entity, l.line);
  EXPECT_NE(world.get<PreviewParentOnly>(l.text), nullptr);
  EXPECT_NE(world.get<TextBoxLinks>(l.text), nullptr);
  EXPECT_EQ(*world.get<ZIndex>(l.text), (ZIndex{1, 1}));
  const TextBoxContent& box = l.box();
  // The label opens for typing at once and starts with no text, which is why an abandoned one has
  // to be cleaned up later.
  EXPECT_TRUE(box.isEditing);
  EXPECT_FALSE(box.jsEditing);
  EXPECT_EQ(box.width, 250.0f);
  EXPECT_EQ(box.fontSize, 18.0f);
  EXPECT_EQ(box.baseFontSize, 18.0f);
  EXPECT_EQ(box.padding, 4.0f);
  EXPECT_TRUE(box.centered);
  EXPECT_EQ(box.content.to_plain_text(), "");

  const auto actions = take_actions(l.w);
  ASSERT_EQ(actions.size(), 1u);
  const auto line_id = l.line.to_bits(), text_id = l.text.to_bits();
  // The order inside each list matters. Forward spawns the text before adding the label that names
  // it; the inverse takes the label off before despawning the text. The text's record is compared
  // with what the registry writes now, so the action must describe the text in its finished state.
  EXPECT_EQ(actions[0],
            (Json{{"forward",
                   Json::array({Json{{"type", "spawn"},
                                     {"entity", text_id},
                                     {"components", Json::array({*l.w.registry.component_value(world, l.text, "text.content"),
                                                                 Json{{"type", "parent"}, {"entity", line_id}}})}},
                                Json{{"type", "add_component"},
                                     {"entity", line_id},
                                     {"component", Json{{"type", "line.label"},
                                                        {"textEntity", text_id},
                                                        {"positionT", 0.25},
                                                        {"offset", 0.0},
                                                        {"horizontal", true}}}}})},
                  {"inverse", Json::array({Json{{"type", "remove_component"}, {"entity", line_id}, {"component_type", "line.label"}},
                                           Json{{"type", "despawn"}, {"entity", text_id}}})}}));
  // Checked separately because the comparison above takes the record from the registry itself and
  // would not notice if these values were written wrongly.
  const Json text_record = actions[0]["forward"][0]["components"][0];
  EXPECT_EQ(text_record.at("fontSize"), 18.0);
  EXPECT_EQ(text_record.at("alignment"), "center");

  // Undone, the label and its text are gone; redone, both are back.
  apply(l.w, actions[0]["inverse"]);
  EXPECT_EQ(world.get<LineLabel>(l.line), nullptr);
  EXPECT_FALSE(world.contains(l.text));
  apply(l.w, actions[0]["forward"]);
  EXPECT_EQ(world.get<LineLabel>(l.line)->text_entity, l.text);
  EXPECT_EQ(world.get<Parent>(l.text)->entity, l.line);
}

TEST(LineLabels, ASecondDoubleClickOnlyConsumesTheMarker) {
  Labelled l;
  (void)take_actions(l.w);
  // A click at 80 would put a label at 0.8. The line already has one, so the position stays at
  // 0.25, but the marker must still go or it would be handled again on each pass.
  l.w.world.put(l.line, LineDoubleClickMarker{{80.0f, 0.0f}});
  EXPECT_TRUE(process_pending_line_labels(l.w.world).empty());
  EXPECT_EQ(l.w.world.get<LineDoubleClickMarker>(l.line), nullptr);
  EXPECT_EQ(l.w.world.get<LineLabel>(l.line)->position, 0.25f);
  EXPECT_TRUE(take_actions(l.w).empty());
  // A marker on a line without geometry makes nothing either.
  const auto bare = l.w.world.spawn_empty();
  l.w.world.put(bare, LineDoubleClickMarker{});
  EXPECT_TRUE(process_pending_line_labels(l.w.world).empty());
  // No pending label may be left either, since without geometry it could never be completed.
  EXPECT_EQ(l.w.world.get<PendingLineLabel>(bare), nullptr);
}

TEST(LineLabels, PendingParameterIsClampedForTheLabelOnly) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line"})");
  // Puts the pending label in directly, skipping the projection of a marker, so that a parameter
  // above 1 reaches the second stage. The label clamps 1.3 to 1.0, while the gap keeps 1.3 as
  // given.
  w.world.put(line, PendingLineLabel{{130, 0}, 1.3f});
  const auto created = process_pending_line_labels(w.world);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(w.world.get<LineLabel>(line)->position, 1.0f);
  EXPECT_EQ(w.world.get<LineGap>(line)->t, 1.3f);
}

TEST(LineLabels, BlankLabelsAreRemovedWhenEditingEnds) {
  const struct {
    std::string text;
    bool removed;
  } cases[] = {{"", true}, {"  \t\n", true}, {"\u00A0\u2003\u3000\u2028", true}, {"a", false}, {" \u200B ", false}};
  // Blank means Unicode white space, not just the ASCII kind: no-break, em and ideographic spaces
  // and the line separator all count. The zero-width space U+200B is not white space, so a label
  // holding one is kept although nothing of it can be seen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Labelled l;
    (void)take_actions(l.w);
    l.box().set_text(c.text);
    // Still edited: postponed.
    cleanup_empty_line_label(l.w.world, l.text);
    EXPECT_TRUE(l.w.world.contains(l.text));
    // The postponed request is remembered by line, not by text, so that it can be tried again
    // later.
    EXPECT_TRUE(l.w.world.resource<PendingLineLabelCleanup>()->lines.contains(l.line));
    l.box().isEditing = false;
    cleanup_empty_line_label(l.w.world, l.text);
    EXPECT_EQ(l.w.world.contains(l.text), !c.removed);
    EXPECT_EQ(l.w.world.get<LineLabel>(l.line) == nullptr, c.removed);
    EXPECT_EQ(l.w.world.get<LineGap>(l.line) == nullptr, c.removed);
    // A label that is kept must not leave an action behind, or undo would gain a step that does
    // nothing.
    EXPECT_EQ(take_actions(l.w).size(), c.removed ? 1u : 0u);
  }
}

TEST(LineLabels, RemovalIsOneUndoableAction) {
  Labelled l;
  (void)take_actions(l.w);
  l.box().isEditing = false;
  // Has to be read before the cleanup, because the text is gone afterwards and the inverse is
  // compared with this record.
  const Json text_record = *l.w.registry.component_value(l.w.world, l.text, "text.content");
  const auto line_id = l.line.to_bits(), text_id = l.text.to_bits();
  // Given the line itself as well as through its text.
  cleanup_empty_line_label(l.w.world, l.line);
  const auto actions = take_actions(l.w);
  ASSERT_EQ(actions.size(), 1u);
  // This is the creation's action with its lists exchanged: forward takes off the label and then
  // the text, the inverse spawns the text and then adds the label that names it.
  EXPECT_EQ(actions[0],
            (Json{{"forward", Json::array({Json{{"type", "remove_component"}, {"entity", line_id}, {"component_type", "line.label"}},
                                           Json{{"type", "despawn"}, {"entity", text_id}}})},
                  {"inverse",
                   Json::array({Json{{"type", "spawn"},
                                     {"entity", text_id},
                                     {"components", Json::array({text_record, Json{{"type", "parent"}, {"entity", line_id}}})}},
                                Json{{"type", "add_component"},
                                     {"entity", line_id},
                                     {"component", Json{{"type", "line.label"},
                                                        {"textEntity", text_id},
                                                        {"positionT", 0.25},
                                                        {"offset", 0.0},
                                                        {"horizontal", true}}}}})}}));
  EXPECT_TRUE(l.w.world.dirty.is_component_changed<LineGeometry>(l.line));
  // Applying the inverse restores the text under its old id, so the label's reference and the
  // parent link hold again without being rewritten.
  apply(l.w, actions[0]["inverse"]);
  EXPECT_EQ(l.w.world.get<LineLabel>(l.line)->text_entity, l.text);
  EXPECT_EQ(l.w.world.get<Parent>(l.text)->entity, l.line);
  EXPECT_NE(l.w.world.get<TextBoxContent>(l.text), nullptr);

  // A label whose text is gone is removed too, its inverse without the text.
  ASSERT_TRUE(l.w.world.despawn(l.text));
  cleanup_empty_line_label(l.w.world, l.line);
  const auto without_text = take_actions(l.w);
  ASSERT_EQ(without_text.size(), 1u);
  EXPECT_EQ(without_text[0]["inverse"].size(), 1u);
  EXPECT_EQ(without_text[0]["inverse"][0]["type"], "add_component");

  // An entity that is neither a labelled line nor its text is left alone.
  cleanup_empty_line_label(l.w.world, l.w.line(R"({"type": "line"})"));
  EXPECT_TRUE(take_actions(l.w).empty());
}

// Typing waits for a quiet time before it is committed; a label removed meanwhile commits it
// first, so that no commit names its text after the text is gone.
TEST(LineLabels, RemovalCommitsTheTextsWaitingEditFirst) {
  Labelled l;
  (void)take_actions(l.w);
  // The values before and after the edit are both taken here, since the waiting commit needs one
  // for its inverse and the other for its forward command.
  const Json typed = *l.w.registry.component_value(l.w.world, l.text, "text.content");
  l.box().set_text(" ");
  l.box().isEditing = false;
  const Json blank = *l.w.registry.component_value(l.w.world, l.text, "text.content");
  varkel_core::world_commit::record_debounced_commit(l.w.world, l.text, typed, blank);
  // A second waiting edit on an unrelated line shows that the removal flushes its own text's edit
  // and not the whole queue.
  const auto other = l.w.line(R"({"type": "line"})");
  varkel_core::world_commit::record_debounced_commit(l.w.world, other, json(R"({"type": "line"})"),
                                                     json(R"({"type": "line", "endX": 5})"));
  cleanup_empty_line_label(l.w.world, l.text);
  const auto actions = take_actions(l.w);
  ASSERT_EQ(actions.size(), 2u);
  // The edit comes out as an action of its own ahead of the removal. Undoing backwards then brings
  // the text back first and restores its typed content second; in the other order the edit would
  // name an entity that is gone.
  EXPECT_EQ(actions[0], (Json{{"forward", Json::array({Json{{"type", "set_component"}, {"entity", l.text.to_bits()}, {"component", blank}}})},
                              {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", l.text.to_bits()}, {"component", typed}}})}}));
  EXPECT_EQ(actions[1]["forward"][0]["type"], "remove_component");
  const auto& waiting = l.w.world.resource<varkel_core::world_commit::DebouncedComponentCommits>()->pending;
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].first, other);
}

TEST(LineLabels, TheTextFollowsItsLine) {
  LineWorld w;
  const auto line = w.line(R"({"type": "line", "endX": 100})");
  const auto text = w.label_text(line);
  // A child of the text, there to check that moving the label also marks what hangs below it.
  const auto child = w.spawn({json(R"({"type": "transform"})"), Json{{"type", "parent"}, {"entity", text.to_bits()}}});
  ASSERT_TRUE(w.registry.add_component(w.world, line, Json{{"type", "line.label"}, {"textEntity", text.to_bits()},
                                                           {"positionT", 0.5}, {"horizontal", false}}));
  w.world.dirty.clear();
  // Within 0.001 (squared) of where it is: left alone.
  w.world.get_mut<LineGeometry>(line)->end = {100.06f, 0.0f};
  sync_line_label_transform(w.world, line);
  EXPECT_EQ(w.world.get<Transform>(text)->position, (Vec2{50, 0}));
  EXPECT_FALSE(w.world.dirty.is_component_changed<Transform>(text));
  // The gap's parameter is the one that counts; the text and its children are marked.
  w.world.get_mut<LineGeometry>(line)->end = {0.0f, 100.0f};
  // The label itself still says 0.5. The text lands at 0.2 * 100 = 20 on the line that now runs
  // along y, which shows that the gap's value is used, and its rotation becomes pi/2.
  w.world.get_mut<LineGap>(line)->t = 0.2f;
  sync_line_label_transform(w.world, line);
  EXPECT_EQ(w.world.get<Transform>(text)->position, (Vec2{0, 20}));
  EXPECT_FLOAT_EQ(w.world.get<Transform>(text)->rotation, 1.5707964f);
  EXPECT_TRUE(w.world.dirty.is_component_changed<Transform>(text));
  EXPECT_TRUE(w.world.dirty.is_component_changed<Transform>(child));
  sync_line_label_transform(w.world, text);  // no label: nothing
}

TEST(LineSystem, RemovesBlankLabelsOnceEditingEnds) {
  Labelled l;
  (void)take_actions(l.w);
  system::LineSystem lines;
  varkel_core::preview::PreviewState preview;
  // Either editing flag alone holds the cleanup back, so isEditing is cleared and jsEditing set.
  l.box().isEditing = false;
  l.box().jsEditing = true;
  // Names the line and not its text as the element whose interaction ended; the cleanup has to
  // find the text through the label.
  l.w.world.insert_resource(ExitedInteractive{{l.line}});
  // The first frame empties the list of exited elements, so later frames find the line only
  // through the pending cleanup. It has to stay there for as long as the text is edited, or the
  // blank label would never be removed.
  for (int frame = 0; frame < 3; ++frame) {
    lines.update(l.w.world, preview);
    EXPECT_TRUE(l.w.world.contains(l.text));
    EXPECT_TRUE(l.w.world.resource<ExitedInteractive>()->entities.empty());
    EXPECT_TRUE(l.w.world.resource<PendingLineLabelCleanup>()->lines.contains(l.line));
  }
  l.box().jsEditing = false;
  lines.update(l.w.world, preview);
  EXPECT_FALSE(l.w.world.contains(l.text));
  EXPECT_TRUE(l.w.world.resource<PendingLineLabelCleanup>()->lines.empty());
  // The frames that postponed the removal add no actions; the one that carries it out adds exactly
  // one.
  EXPECT_EQ(take_actions(l.w).size(), 1u);

  // A double-click becomes a label in the next frame.
  l.w.world.put(l.line, LineDoubleClickMarker{{50, 0}});
  lines.update(l.w.world, preview);
  // The line can take a new label because its old one was removed above: 50 of 100 gives 0.5.
  EXPECT_EQ(l.w.world.get<LineLabel>(l.line)->position, 0.5f);
}

}  // namespace
}  // namespace varkel_plugin_line::labels
