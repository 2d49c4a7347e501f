// The task-card panel's face: the options of a card with its title editor's box on the board,
// the panel's commands on the selected cards, and a text command on their titles.
#include <varkel_plugin_task_card/descriptor.hpp>

#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_plugin_task_card/size.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card {
namespace {

using components::TaskCard;
using components::TaskCardTag;
using testing::CardWorld;
using testing::parse;
using varkel_base::json::Json;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;

// A world and a descriptor for the panel's commands. run() sends one command to one card and
// returns the stored card, so a test that needs the state before a command must take a copy first.
struct Panel {
  CardWorld w;
  TaskCardPluginDescriptor descriptor{testing::test_clock()};

  // The card after the command; whether the command marked it.
  const TaskCard& run(EntityId card, std::string_view command) {
    // The world's mark count is compared before and after, so a mark of any kind counts. The flag
    // is overwritten by each run and has to be read before the next one.
    const auto before = w.world.dirty.marks();
    descriptor.update_selection(w.world, std::span<const EntityId>(&card, 1), parse(command));
    marked = w.world.dirty.marks() != before;
    return w.get<TaskCard>(card);
  }
  bool marked = false;
};

// A field without a value is given as null, not left out, while the "text" block is there only
// when the card has its title box. That is why the first card, never passed to sync_title, has no
// "text" and the second one does.
TEST(TaskCardDescriptor, OptionsGiveEveryFieldAndTheTitleEditorsBox) {
  Panel p;
  const EntityId card = p.w.card(R"({"title": "", "width": 340, "height": 168, "statusLabel": "Done",
                                     "tags": [{"id": "a", "label": "A"}]})");
  Json options = *p.descriptor.get_options(p.w.world, card);
  EXPECT_EQ(options["title"], "");
  EXPECT_EQ(options["color"], "#4C6FFF");
  EXPECT_TRUE(options["status"].is_null());
  EXPECT_EQ(options["statusLabel"], "Done");
  // Tags read from a record do not fill in tagIds. A panel command does couple the two, as the
  // commands test shows.
  EXPECT_EQ(options["tagIds"], Json::array());
  EXPECT_EQ(options["tags"], parse(R"([{"id": "a", "label": "A", "color": "#64748B"}])"));
  EXPECT_FALSE(options.contains("text"));
  // An entity that is no card gives no options at all, rather than an object of defaults.
  EXPECT_EQ(p.descriptor.get_options(p.w.world, p.w.world.spawn_empty()), std::nullopt);

  const EntityId plain = p.w.card(R"({"title": "t", "width": 340, "height": 168})");
  renderer::sync_title(p.w.world, plain);
  options = *p.descriptor.get_options(p.w.world, plain);
  const Json& text = options["text"];
  EXPECT_EQ(text["editingLayout"]["nativeCaret"], true);
  EXPECT_EQ(text["editingLayout"]["autoGrow"]["anchor"], "center");
  // Centred on the title: its offset is (stripe / 2, 0) on a card without rows.
  const auto bounds = [&] {
    // The options are asked for anew on each call, so the box follows the Transform as it is at
    // that moment.
    const Json b = (*p.descriptor.get_options(p.w.world, plain))["text"]["textWorldBounds"];
    return std::array<float, 4>{b["min"]["x"].get<float>(), b["min"]["y"].get<float>(), b["max"]["x"].get<float>(),
                                b["max"]["y"].get<float>()};
  };
  // Half extents of the title area: the width loses the stripe of 3.4 and the padding of 23.8, the
  // height only the padding. That gives 156.4 and 72.1.
  const float hw = (340.0f - 3.4f - 23.8f) / 2.0f, hh = (168.0f - 23.8f) / 2.0f;
  auto b = bounds();
  // A tolerance is used for the centre because values near zero leave a relative comparison almost
  // no room, and a quarter turn in floats does not give an exact zero. Turning moves the offset
  // (1.7, 0) to (0, 1.7).
  EXPECT_NEAR((b[0] + b[2]) / 2.0f, 1.7f, 1e-4f);
  EXPECT_NEAR((b[1] + b[3]) / 2.0f, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ((b[2] - b[0]) / 2.0f, hw);
  // Turned a quarter, the box is centred on the turned title with the same half extents.
  p.w.world.get_mut<Transform>(plain)->rotation = std::numbers::pi_v<float> / 2.0f;
  b = bounds();
  EXPECT_NEAR((b[0] + b[2]) / 2.0f, 0.0f, 1e-4f);
  EXPECT_NEAR((b[1] + b[3]) / 2.0f, 1.7f, 1e-4f);
  EXPECT_FLOAT_EQ((b[2] - b[0]) / 2.0f, hw);
  EXPECT_FLOAT_EQ((b[3] - b[1]) / 2.0f, hh);
}

// An empty text means different things by field: it clears the status and the dates, is ignored
// for the colour, and is a valid value for the title.
TEST(TaskCardDescriptor, CommandsSetClearAndKeepFields) {
  Panel p;
  const EntityId card = p.w.card(R"({"title": "t", "status": "s", "statusLabel": "Done", "tagIds": ["x"]})");
  EXPECT_EQ(p.run(card, R"({"color": "#111111"})").color, "#111111");
  EXPECT_EQ(p.run(card, R"({"color": ""})").color, "#111111");
  // A new label does not touch the status id: the two are separate fields, and a command changes
  // only the keys it carries.
  EXPECT_TRUE(p.run(card, R"({"statusLabel": "Later"})").status);
  EXPECT_FALSE(p.run(card, R"({"status": ""})").status);
  EXPECT_TRUE(p.marked);
  EXPECT_EQ(p.run(card, R"({"status": "s2", "statusLabel": "Done"})").status, "s2");
  // A status of the wrong type clears it just as an empty text does; it is not skipped.
  EXPECT_FALSE(p.run(card, R"({"status": 5})").status);
  // When both keys come, the ids are taken from the tags: "b" replaces the "a" that the command
  // gave in tagIds.
  EXPECT_EQ(p.run(card, R"({"tagIds": ["a"], "tags": [{"id": "b", "label": "B"}]})").tagIds,
            std::vector<std::string>{"b"});
  const TaskCard& dated = p.run(card, R"({"startDate": "2024-03-05", "endDate": ""})");
  EXPECT_EQ(dated.startDate, "2024-03-05");
  EXPECT_FALSE(dated.endDate);
  EXPECT_EQ(p.run(card, R"({"title": ""})").title, "");
}

// Keys fall into two groups here. A title that is no text is skipped like an unknown key, whereas
// a tag list that cannot be read empties the field.
TEST(TaskCardDescriptor, BadOrEmptyCommandsChangeNothingTheyCannotRead) {
  Panel p;
  const EntityId card = p.w.card(R"({"title": "keep", "tags": [{"id": "a", "label": "A"}], "tagIds": ["a"]})");
  // No key of the card's: nothing changes and nothing is recomputed.
  const TaskCard before = p.w.get<TaskCard>(card);
  EXPECT_EQ(p.run(card, "{}"), before);
  // Without a mark nothing is redone for the card, so a command that changes nothing must leave
  // none.
  EXPECT_FALSE(p.marked);
  EXPECT_EQ(p.run(card, R"({"title": 5, "unknown": 1})"), before);
  EXPECT_FALSE(p.marked);
  // Entries that are not texts are dropped one by one. Here none is left, and the old id "a" does
  // not survive.
  EXPECT_EQ(p.run(card, R"({"tagIds": [1, null]})").tagIds, std::vector<std::string>{});
  // An unreadable tag list clears tagIds too, so no id stays behind without its tag.
  const TaskCard& untagged = p.run(card, R"({"tags": "x"})");
  EXPECT_TRUE(untagged.tags.empty());
  EXPECT_TRUE(untagged.tagIds.empty());
  // Inside the raw string the escape reaches the JSON parser, which turns it into a two-byte
  // letter. The command goes through, and the date simply gives no text.
  EXPECT_EQ(components::format_date_range(p.run(card, R"({"startDate": "2024-01-0\u00e9"})").startDate, std::nullopt),
            std::nullopt);
  // A selection without cards: nothing.
  const EntityId other = p.w.world.spawn_empty();
  const auto marks = p.w.world.dirty.marks();
  p.descriptor.update_selection(p.w.world, std::span<const EntityId>(&other, 1), parse(R"({"status": "s"})"));
  EXPECT_EQ(p.w.world.dirty.marks(), marks);
}

// The untitled card is 43.52 high. A status, even without a label, adds the chip row of 23.8,
// which makes 67.32. The bounding box must change with it and reaches half of that, 33.66, below
// the centre.
TEST(TaskCardDescriptor, ACommandRecomputesTheCardsHeight) {
  Panel p;
  const EntityId card = p.w.card(R"({"title": ""})");
  renderer::sync_title(p.w.world, card);
  EXPECT_FLOAT_EQ(p.run(card, R"({"status": "s"})").height, 43.52f + 23.8f);
  EXPECT_FLOAT_EQ(p.w.get<varkel_core::components::BoundingBox>(card).max.y, (43.52f + 23.8f) / 2.0f);
}

// set_text changes only the box, so the card's title lags behind until reconcile runs for the
// "text" kind. Another kind must leave the title as it is.
TEST(TaskCardDescriptor, OnlyATextCommandResyncsTheTitle) {
  Panel p;
  const EntityId card = p.w.card(R"({"title": "old"})");
  renderer::sync_title(p.w.world, card);
  p.w.world.get_mut<TextBoxContent>(card)->set_text("new");
  p.descriptor.reconcile_after_selection_update(p.w.world, std::span<const EntityId>(&card, 1), "shape");
  EXPECT_EQ(p.w.get<TaskCard>(card).title, "old");
  p.descriptor.reconcile_after_selection_update(p.w.world, std::span<const EntityId>(&card, 1), "text");
  EXPECT_EQ(p.w.get<TaskCard>(card).title, "new");
}

// The answer depends on the change marks: the same card needs no refresh before its TaskCard is
// marked and needs one right after, although its data is the same.
TEST(TaskCardDescriptor, SelectionNeedsRefreshWhenACardChanged) {
  Panel p;
  const EntityId card = p.w.card();
  varkel_core::tools::tool_input::InputState input;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::ToolContext ctx{p.w.world, input, bounds, preview};
  EXPECT_FALSE(p.descriptor.select_selection_needs_refresh(ctx, std::span<const EntityId>(&card, 1)));
  p.w.world.dirty.mark_component_changed<TaskCard>(card);
  EXPECT_TRUE(p.descriptor.select_selection_needs_refresh(ctx, std::span<const EntityId>(&card, 1)));
}

}  // namespace
}  // namespace varkel_plugin_task_card
