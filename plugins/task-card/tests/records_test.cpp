// The "task-card" record: what the reader makes of every key, what the writer gives back, the
// coupled height of a title edit, and a record read onto a standing card.
#include <varkel_plugin_task_card/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_task_card/size.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::factory {
namespace {

using components::TaskCard;
using components::TaskCardTag;
using testing::CardWorld;
using testing::parse;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text::components::TextBoxContent;

// An empty record still gives a complete card with the components the board needs. The bounding
// box is relative to the card's centre, so it runs from −170 to 170 and from minus to plus half
// the height.
TEST(TaskCardRecord, TypeAloneIsAnUntitledDefaultCard) {
  CardWorld w;
  const EntityId card = w.card();
  const TaskCard& data = w.get<TaskCard>(card);
  EXPECT_EQ(data.title, "");
  EXPECT_EQ(data.color, "#4C6FFF");
  EXPECT_EQ(data.width, 340.0f);
  EXPECT_EQ(data.titleFontSize, 17.0f);
  // 17 + 2 × 1.36 + 23.8: the natural height of an untitled card, not 168.
  EXPECT_FLOAT_EQ(data.height, 43.52f);
  EXPECT_EQ(w.get<BoundingBox>(card), (BoundingBox{{-170.0f, -data.height / 2.0f}, {170.0f, data.height / 2.0f}}));
  EXPECT_EQ(w.get<ZIndex>(card), (ZIndex{0, varkel_core::components::z_index::kNormalLayer}));
  EXPECT_NE(w.world.get<ElementMarker>(card), nullptr);
  EXPECT_EQ(w.get<EntityType>(card).kind, "task-card");
  EXPECT_NE(w.world.get<SkipTextScaleBake>(card), nullptr);
}

// No bad value rejects the whole record: the key takes its default or is left unset, and the
// others are still read.
TEST(TaskCardRecord, EachKeyFallsBackToItsDefault) {
  struct Case {
    const char* record;
    void (*check)(const TaskCard&);
  };
  // Width and height count only as a pair: a width of 500 without a height gives 340 × 168. A
  // given height also sets the title size when the record has none, so 200 gives 20. A title size
  // of 0.5 is refused and 0.6 kept. A tag needs both an id and a label that is not empty, and one
  // without a colour gets "#64748B".
  const Case cases[] = {
      {R"({"title": "t", "width": 500})", [](const TaskCard& c) { EXPECT_EQ(c.width, 340.0f); EXPECT_EQ(c.height, 168.0f); }},
      {R"({"title": "t", "width": 400, "height": 200})", [](const TaskCard& c) { EXPECT_EQ(c.width, 400.0f); EXPECT_EQ(c.height, 200.0f); EXPECT_EQ(c.titleFontSize, 20.0f); }},
      {R"({"title": "t", "titleFontSize": 0.5})", [](const TaskCard& c) { EXPECT_EQ(c.titleFontSize, 17.0f); }},
      {R"({"title": "t", "titleFontSize": 0.6})", [](const TaskCard& c) { EXPECT_EQ(c.titleFontSize, 0.6f); }},
      {R"({"title": 5, "color": ""})", [](const TaskCard& c) { EXPECT_EQ(c.title, ""); EXPECT_EQ(c.color, "#4C6FFF"); }},
      {R"({"color": 5})", [](const TaskCard& c) { EXPECT_EQ(c.color, "#4C6FFF"); }},
      {R"({"status": "", "statusLabel": null, "assignee": 3})", [](const TaskCard& c) { EXPECT_FALSE(c.status); EXPECT_FALSE(c.statusLabel); EXPECT_FALSE(c.assignee); }},
      {R"({"tagIds": ["a", 3, ""]})", [](const TaskCard& c) { EXPECT_EQ(c.tagIds, (std::vector<std::string>{"a", ""})); }},
      {R"({"tagIds": "a"})", [](const TaskCard& c) { EXPECT_TRUE(c.tagIds.empty()); }},
      {R"({"tags": [{"id": "a", "label": ""}, {"id": "b", "label": "B"}, {"label": "C"}, {"id": "d", "label": "D", "color": "#111111"}]})",
       [](const TaskCard& c) { EXPECT_EQ(c.tags, (std::vector<TaskCardTag>{{"b", "B", "#64748B"}, {"d", "D", "#111111"}})); }},
      {R"({"tags": {"id": "a", "label": "A"}})", [](const TaskCard& c) { EXPECT_TRUE(c.tags.empty()); }},
      {R"({"collapsedHeight": "10"})", [](const TaskCard& c) { EXPECT_FALSE(c.collapsedHeight); }},
      // A blank title with a collapsed height keeps the record's height.
      {R"({"title": "  ", "collapsedHeight": 60, "width": 340, "height": 90})", [](const TaskCard& c) { EXPECT_EQ(c.height, 90.0f); EXPECT_EQ(c.collapsedHeight, 60.0f); }},
      // An untitled card with chips and tags: 17 + 2.72 + 23.8 + 23.8 + 22.1.
      {R"({"status": "s", "tags": [{"id": "a", "label": "A"}]})", [](const TaskCard& c) { EXPECT_FLOAT_EQ(c.height, 89.42f); }},
  };
  // A new world for each case, so no card is measured next to one left by an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    CardWorld w;
    c.check(w.get<TaskCard>(w.card(c.record)));
  }
}

// Day and month are cut from fixed places in the text and are not checked against a calendar, so
// "2024-13-99" gives "99.13". A text with one-digit parts has nothing usable at those places.
TEST(TaskCardRecord, DatesGiveDayAndMonthOnlyFromDigits) {
  using components::format_date_range;
  const auto s = [](const char* t) { return std::optional<std::string>(t); };
  EXPECT_EQ(format_date_range(s("2024-03-05"), s("2024-03-20")), "05.03\u201320.03");
  EXPECT_EQ(format_date_range(std::nullopt, s("2024-03-20")), "20.03");
  EXPECT_EQ(format_date_range(s("2024-03-05"), std::nullopt), "05.03");
  EXPECT_EQ(format_date_range(s("2024-13-99"), std::nullopt), "99.13");
  EXPECT_EQ(format_date_range(s("2024-3-5"), std::nullopt), std::nullopt);
  // The day's bytes would cut a two-byte letter in half: no text rather than broken UTF-8.
  EXPECT_EQ(format_date_range(s("2024-01-0\u00e9"), std::nullopt), std::nullopt);
  // An unreadable start is treated as missing: the end stands alone, without the dash.
  EXPECT_EQ(format_date_range(s("2024-01-0\u00e9"), s("2024-01-02")), "02.01");
  EXPECT_EQ(format_date_range(std::nullopt, std::nullopt), std::nullopt);
}

// Two kinds of optional key: fields of the card such as the status are written as null when unset,
// while zIndex, rotation and scale are left out when they have their default value. An empty
// status in the record counts as unset.
TEST(TaskCardRecord, WriterGivesEveryKeyAndTheOptionalOnesOnlyWhenSet) {
  CardWorld w;
  const EntityId plain = w.card(R"({"title": "Ship", "x": 3, "y": 4, "zIndex": 0, "rotation": 0, "status": ""})");
  const Json out = *w.factory.to_value(w.world, plain);
  EXPECT_EQ(out["type"], "task-card");
  EXPECT_EQ(out["title"], "Ship");
  EXPECT_EQ(out["x"], 3.0);
  EXPECT_EQ(out["y"], 4.0);
  EXPECT_TRUE(out["status"].is_null());
  EXPECT_TRUE(out["collapsedHeight"].is_null());
  EXPECT_EQ(out["tagIds"], Json::array());
  EXPECT_FALSE(out.contains("zIndex"));
  EXPECT_FALSE(out.contains("rotation"));
  EXPECT_FALSE(out.contains("scale"));

  // Short arrays are filled up from the defaults: the missing second scale becomes 1 and the
  // missing y becomes 0.
  const EntityId turned = w.card(R"({"title": "t", "zIndex": -3, "rotation": 1.5, "scale": [2], "position": [7]})");
  const Json turned_out = *w.factory.to_value(w.world, turned);
  EXPECT_EQ(turned_out["zIndex"], -3);
  EXPECT_EQ(turned_out["rotation"], 1.5);
  EXPECT_EQ(turned_out["scale"], Json::array({2.0, 1.0}));
  EXPECT_EQ(turned_out["x"], 7.0);
  EXPECT_EQ(turned_out["y"], 0.0);

  // An integer past 64 signed bits is no z.
  EXPECT_EQ(w.get<ZIndex>(w.card(R"({"zIndex": 18446744073709551615})")).value, 0);
  // 4294967297 is 2^32 + 1. It fits into 64 signed bits, and only the low 32 are kept, which
  // leaves 1. A fraction is no z either and gives 0.
  EXPECT_EQ(w.get<ZIndex>(w.card(R"({"zIndex": 4294967297})")).value, 1);
  EXPECT_EQ(w.get<ZIndex>(w.card(R"({"zIndex": 2.5})")).value, 0);

  // The title is the title box's text once the card has one.
  renderer::sync_title(w.world, plain);
  // Only the box is changed, not the card's own title, so the writer must have read the box.
  w.world.get_mut<TextBoxContent>(plain)->set_text("Shipped");
  EXPECT_EQ((*w.factory.to_value(w.world, plain))["title"], "Shipped");
  EXPECT_EQ(w.factory.to_value(w.world, w.world.spawn_empty()), std::nullopt);
}

// The height follows from the title, so an edit of the title has to carry it along, even when both
// records show the same height. A title that only one of the records has counts as a change. A
// different height under an equal title does not couple anything.
TEST(TaskCardRecord, ATitleChangeCarriesTheHeight) {
  const TaskCardFactory factory;
  EXPECT_EQ(factory.canonical_coupled_fields(parse(R"({"title": "a", "height": 1})"), parse(R"({"title": "b", "height": 1})")),
            std::vector<std::string>{"height"});
  EXPECT_EQ(factory.canonical_coupled_fields(parse(R"({"height": 1})"), parse(R"({"title": "b"})")),
            std::vector<std::string>{"height"});
  EXPECT_TRUE(factory.canonical_coupled_fields(parse(R"({"title": "a"})"), parse(R"({"title": "a", "height": 2})")).empty());
  EXPECT_TRUE(factory.canonical_coupled_fields(parse(R"({"x": 1})"), parse(R"({"x": 2})")).empty());
}

// set_on_entity replaces the placement only if the record carries one; a record with nothing but a
// title must not throw the card back to the origin.
TEST(TaskCardRecord, ASetRecordWithAPlacementMovesAStandingCard) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "x": 10, "y": 20})");
  // Without a placement the card stays where it stands.
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "task-card", "title": "u"})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{10.0f, 20.0f}));
  // Another user's move or an undone move carries the place, turn and scale.
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card,
                                      parse(R"({"type": "task-card", "title": "u", "x": 30, "y": 40, "rotation": 0.5})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{30.0f, 40.0f}));
  EXPECT_EQ(w.get<Transform>(card).rotation, 0.5f);
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "task-card", "position": [1, 2]})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{1.0f, 2.0f}));
  // A placement replaces the whole Transform: this record gives only a position, so the earlier
  // rotation of 0.5 falls back to 0.
  EXPECT_EQ(w.get<Transform>(card).rotation, 0.0f);
  // add_to_entity keeps a standing Transform.
  ASSERT_TRUE(w.factory.add_to_entity(w.world, card, parse(R"({"type": "task-card", "x": 99})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{1.0f, 2.0f}));
}

// The box must take over the record's title at once, since the writer prefers the box's text to
// the card's. Otherwise the old title would be written back.
TEST(TaskCardRecord, ARecordTitleReplacesTheTextOfABoxNotBeingEdited) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "A"})");
  renderer::sync_title(w.world, card);
  // Clears the marks of the set-up, so the mark checked below can only come from set_on_entity.
  w.world.dirty.clear();
  // Another user's title (or an undo) is shown, and the box is laid out again.
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "task-card", "title": "B"})")));
  const auto& box = w.get<TextBoxContent>(card);
  EXPECT_EQ(box.content.to_plain_text(), "B");
  EXPECT_TRUE(box.needsLayout);
  EXPECT_TRUE(w.world.dirty.is_component_changed<TextBoxContent>(card));
  EXPECT_EQ((*w.factory.to_value(w.world, card))["title"], "B");
  // While the title is being edited the box keeps what is typed.
  w.world.get_mut<TextBoxContent>(card)->isEditing = true;
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "task-card", "title": "C"})")));
  EXPECT_EQ(w.get<TextBoxContent>(card).content.to_plain_text(), "B");
}

// The marker that stays is SkipTextScaleBake; ElementMarker goes together with the data,
// placement, bounds and z. The entity itself lives on and keeps its type.
TEST(TaskCardRecord, RemovalKeepsTypeAndMarker) {
  CardWorld w;
  const EntityId card = w.card();
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, card));
  EXPECT_EQ(w.world.get<TaskCard>(card), nullptr);
  EXPECT_EQ(w.world.get<Transform>(card), nullptr);
  EXPECT_EQ(w.world.get<BoundingBox>(card), nullptr);
  EXPECT_EQ(w.world.get<ZIndex>(card), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(card), nullptr);
  EXPECT_NE(w.world.get<EntityType>(card), nullptr);
  EXPECT_NE(w.world.get<SkipTextScaleBake>(card), nullptr);
  // A second removal finds nothing to take away and still succeeds, so callers need not check
  // first.
  EXPECT_TRUE(w.factory.remove_from_entity(w.world, card));
}

TEST(TaskCardRecord, AMissingEntityIsNamed) {
  CardWorld w;
  // Spawned and despawned at once, which gives an id that was valid and now names no entity.
  const EntityId gone = w.world.spawn_empty();
  (void)w.world.despawn(gone);
  const auto result = w.factory.add_to_entity(w.world, gone, parse(R"({"type": "task-card"})"));
  // ASSERT, because the error may be read only when the call has failed. The message names the
  // transform, so that insertion is the step that reports the missing entity.
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text.starts_with("Failed to insert transform: EntityNotFound")) << result.error().text;
}

}  // namespace
}  // namespace varkel_plugin_task_card::factory
