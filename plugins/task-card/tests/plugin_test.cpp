// The render plugin's update: when it rebuilds and which cards, the card's body and panel, the
// scroll buttons of a clipped title, orphans, and coming to rest.
#include <varkel_plugin_task_card/render_plugin.hpp>

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_task_card/size.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::renderer {
namespace {

using components::TaskCard;
using components::TaskCardOwned;
using testing::CardWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;

// A card with every row filled: a status, a date range, an assignee and three tags, one of them
// with its own colour. It has no size, so width and height are worked out from the defaults and
// the title.
constexpr const char* kFullCard =
    R"({"title": "Ship the release notes before Friday", "status": "s1", "statusLabel": "Done",
        "statusColor": "#22C55E", "startDate": "2024-03-05", "endDate": "2024-03-20", "assignee": "u1",
        "assigneeName": "anna maria", "tags": [{"id": "a", "label": "Docs"}, {"id": "b", "label": "Urgent",
        "color": "#EF4444"}, {"id": "c", "label": "Q1"}]})";

// One frame is enough to settle, and it must leave no mark: a mark on an idle board would be a
// reason for more work in the next frame.
TEST(TaskCardPlugin, ABoardWithoutCardsSettlesAtOnce) {
  CardWorld w;
  w.frame();
  EXPECT_TRUE(w.plugin.layouts_settled());
  EXPECT_FALSE(w.plugin.requires_continuous_update());
  EXPECT_EQ(w.world.dirty.marks(), 0u);
}

// The card itself is the coloured body, and a white panel lies over it, leaving the stripe on the
// left and a thin border on the other sides. The border is 0.012 × 168 = 2.016 and the stripe 3.4,
// so the panel measures 340 − 3.4 − 2.016 = 334.584 by 168 − 2 × 2.016 = 163.968. Its corner is
// the body's 13.44 less the border, 11.424.
TEST(TaskCardPlugin, BodyAndPanelFollowTheCardSize) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "width": 340, "height": 168, "zIndex": 4})");
  w.frame();
  EXPECT_EQ(w.get<Geometry>(card), Geometry::sized(ShapeKind::RoundedRect, 340.0f, 168.0f, 0.08f * 168.0f));
  EXPECT_EQ(w.get<Fill>(card), Fill::solid(parse_shape_color("#4C6FFF")));
  EXPECT_EQ(w.get<Stroke>(card).width, 0.0f);
  EXPECT_EQ(w.get<Shadow>(card), (Shadow{{0.0f, 0.0f, 0.0f, 0.09f}, 0.0f, 0.85f, 4.76f, 0.85f, 1.0f}));
  const EntityId panel = *w.child(card, slot::kPanel);
  const Geometry& g = w.get<Geometry>(panel);
  EXPECT_FLOAT_EQ(g.a, 334.584f);
  EXPECT_FLOAT_EQ(g.b, 163.968f);
  EXPECT_FLOAT_EQ(g.c, 11.424f);
  // The left margin is wider than the right one, so the panel's centre moves by half the
  // difference: (3.4 − 2.016) / 2 = 0.692.
  EXPECT_FLOAT_EQ(w.get<Transform>(panel).position.x, 0.692f);
  // Body and panel share the z of 4. LocalZ alone puts the panel above the body, so other elements
  // cannot slip between them by z.
  EXPECT_EQ(w.get<LocalZ>(panel).value, 1u);
  EXPECT_EQ(w.get<ZIndex>(panel).value, 4);
  EXPECT_EQ(w.get<Fill>(panel), Fill::solid({1.0f, 1.0f, 1.0f, 1.0f}));

  const EntityId big = w.card(R"({"title": "t", "width": 3000, "height": 3000})");
  w.frame();
  // b = min(max(36, 1), 4).
  EXPECT_FLOAT_EQ(w.get<Geometry>(*w.child(big, slot::kPanel)).b, 2992.0f);
}

// The button radius is 0.36 of the title size, held between 6 and 9: 17 gives 6.12, 40 would give
// 14.4 and is cut to 9, 10 would give 3.6 and is raised to 6.
TEST(TaskCardPlugin, AClippedTitleGetsTwoScrollButtonsTurnedWithTheCard) {
  struct Case {
    float font;
    float radius;
  };
  for (const Case c : {Case{17.0f, 6.12f}, Case{40.0f, 9.0f}, Case{10.0f, 6.0f}}) {
    SCOPED_TRACE(c.font);
    CardWorld w;
    const EntityId card = w.card(fmt::format(
        R"({{"title": "Long", "collapsedHeight": 10, "titleFontSize": {}, "x": 100, "y": 50, "zIndex": 2}})", c.font));
    w.frame();
    // Stands in for a text layout: three lines of 1.2 × the title size, far above the collapsed
    // height of 10, so the title has to be clipped. For a size of 17 that is 61.2.
    testing::lay_out(w.world, card, 3.0f * 1.2f * c.font);
    // The plugin visits only the cards that a change mark names. Without this one the next frame
    // would pass over the new text height.
    w.world.dirty.mark_component_changed<TextBoxContent>(card);
    w.frame();
    ASSERT_TRUE(w.get<TextBoxContent>(card).overflowClip);
    const float W = 340.0f, H = w.get<TaskCard>(card).height;
    const EntityId up = *w.child(card, slot::kScrollUpButton);
    const EntityId down = *w.child(card, slot::kScrollDownButton);
    EXPECT_FLOAT_EQ(w.get<Geometry>(up).a, c.radius);
    // The same distance from the right and the top edge. For a size of 17 it is 5.1 + 6.12 =
    // 11.22. The y axis points down, so the top edge is at minus half the height.
    const float inset = 0.3f * c.font + c.radius;
    EXPECT_FLOAT_EQ(w.get<Transform>(up).position.x, 100.0f + W / 2.0f - inset);
    EXPECT_FLOAT_EQ(w.get<Transform>(up).position.y, 50.0f - H / 2.0f + inset);
    EXPECT_FLOAT_EQ(w.get<Transform>(down).position.y - w.get<Transform>(up).position.y, 2.5f * c.radius);
    EXPECT_FLOAT_EQ(w.get<Transform>(down).rotation, std::numbers::pi_v<float>);
    // The buttons have no Parent, so their position and rotation are in board coordinates and must
    // be worked out again from the card's Transform. They are tied to the card only through
    // TaskCardOwned.
    EXPECT_EQ(w.world.get<Parent>(up), nullptr);
    // Three above the card's z of 2, with the arrow one higher still, so neither is hidden by the
    // card's own text and chips.
    EXPECT_EQ(w.get<ZIndex>(up).value, 5);
    EXPECT_EQ(w.get<ZIndex>(*w.child(card, slot::kScrollUpArrow)).value, 6);
    const auto& action = w.get<varkel_core::click_action::ClickAction>(down).event;
    EXPECT_EQ(action.name, "textScroll");
    // One click scrolls by one line, 1.2 × the title size, and the down button's step is positive.
    EXPECT_EQ((*action.payload)["delta"].get<float>(), 1.2f * c.font);
  }
}

TEST(TaskCardPlugin, ScrollButtonsTurnWithTheCardAndGoWithTheClip) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "Long", "collapsedHeight": 10, "rotation": 1.5707963})");
  w.frame();
  testing::lay_out(w.world, card, 100.0f);
  w.world.dirty.mark_component_changed<TextBoxContent>(card);
  w.frame();
  const EntityId up = *w.child(card, slot::kScrollUpButton);
  // (W/2 − 11.22, −H/2 + 11.22) turned a quarter.
  const float H = w.get<TaskCard>(card).height;
  // A quarter turn takes (x, y) to (−y, x). The button's (158.78, −H/2 + 11.22) therefore becomes
  // (H/2 − 11.22, 158.78).
  EXPECT_NEAR(w.get<Transform>(up).position.x, H / 2.0f - 11.22f, 1e-3f);
  EXPECT_NEAR(w.get<Transform>(up).position.y, 170.0f - 11.22f, 1e-3f);
  // Editing shows the natural height: the clip and the buttons go.
  w.world.get_mut<TextBoxContent>(card)->isEditing = true;
  w.world.dirty.mark_component_changed<TextBoxContent>(card);
  w.frame();
  EXPECT_FALSE(w.get<TextBoxContent>(card).overflowClip);
  EXPECT_FALSE(w.child(card, slot::kScrollUpButton));
  EXPECT_FALSE(w.child(card, slot::kScrollDownArrow));
}

// The scroll buttons have no Parent link to the card, so the test runs one more frame after the
// despawn before it counts. It counts every entity that still carries TaskCardOwned, whichever
// card or slot it names.
TEST(TaskCardPlugin, ADeletedCardTakesItsChildrenAndButtons) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "Long", "collapsedHeight": 10, "status": "s", "statusLabel": "Done"})");
  w.frame();
  testing::lay_out(w.world, card, 100.0f);
  w.world.dirty.mark_component_changed<TextBoxContent>(card);
  w.frame();
  ASSERT_TRUE(w.child(card, slot::kScrollUpButton));
  varkel_core::entity_utils::despawn_with_children(w.world, card);
  w.frame();
  std::size_t left = 0;
  w.world.each<TaskCardOwned>([&](EntityId, const TaskCardOwned&) { ++left; });
  EXPECT_EQ(left, 0u);
}

// A rebuild that writes marks on each pass would keep the plugin busy for ever. Once settled,
// sixty more frames must add no mark at all. The second card has a blank title, which must not
// hold up the settling.
TEST(TaskCardPlugin, RestsOnceSettled) {
  CardWorld w;
  w.with_fonts();
  const EntityId card = w.card(kFullCard);
  (void)w.card(R"({"title": "", "assignee": "u2", "assigneeName": "Bo"})");
  w.settle();
  EXPECT_TRUE(w.plugin.layouts_settled());
  // Makes sure that the title really was laid out, so the rest is not that of a world where no
  // text was ever measured.
  EXPECT_GT(title_text_height(w.get<TextBoxContent>(card)), 1.0f);
  // Two slots a tag, so offset 4 is the third and last tag of the full card.
  EXPECT_TRUE(w.child(card, slot::kFirstTag + 4));
  const auto marks = w.world.dirty.marks();
  for (int i = 0; i < 60; ++i) w.frame();
  EXPECT_EQ(w.world.dirty.marks(), marks);
}

// The title lives both in the card and in its text box. If the record changed only the card, the
// next frame could copy the box's old "A" back over it. So the box, the card and the written
// record are all checked after a frame.
TEST(TaskCardPlugin, ARecordTitleStaysAfterTheNextFrame) {
  CardWorld w;
  w.with_fonts();
  const EntityId card = w.card(R"({"title": "A"})");
  w.settle();
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, testing::parse(R"({"type": "task-card", "title": "B"})")));
  w.frame();
  EXPECT_EQ(w.get<TextBoxContent>(card).content.to_plain_text(), "B");
  EXPECT_EQ(w.get<TaskCard>(card).title, "B");
  EXPECT_EQ((*w.factory.to_value(w.world, card))["title"], "B");
}

// What a card and its children show, for comparing two worlds built the same way.
std::string picture_of(const VoskWorld& world) {
  // Entity ids are part of the text, so two worlds match only if they created their entities in
  // the same order. A missing component is written as "-" or −1, so a lost part shows up as a
  // difference.
  std::string out;
  world.each<TaskCard>([&](EntityId card, const TaskCard& data) {
    const auto* box = world.get<TextBoxContent>(card);
    out += fmt::format("card {} {} {} {} {}\n", card.to_bits(), data.title, data.height,
                       box != nullptr ? box->content.to_plain_text() : "-", box != nullptr && box->overflowClip);
  });
  world.each<TaskCardOwned>([&](EntityId child, const TaskCardOwned& owned) {
    const auto* t = world.get<Transform>(child);
    const auto* g = world.get<Geometry>(child);
    const auto* text = world.get<TextBoxContent>(child);
    out += fmt::format("child {} {} {} {} {} {} {} {}\n", owned.card.to_bits(), owned.slot, child.to_bits(),
                       t ? t->position.x : -1.0f, t ? t->position.y : -1.0f, g ? g->a : -1.0f, g ? g->b : -1.0f,
                       text ? text->content.to_plain_text() : "-");
  });
  return out;
}

// Two worlds get the same cards and the same typing. One takes the normal path through the change
// marks, the other a rebuild of every card, and both must end in the same picture.
TEST(TaskCardPlugin, AKeystrokeRebuildsItsCardAloneAsTheFullRebuildWould) {
  CardWorld incremental, full;
  std::vector<EntityId> cards;
  for (CardWorld* w : {&incremental, &full}) {
    w->with_fonts();
    // Both worlds append to one list: entries 0 to 4 belong to the first, 5 to 9 to the second.
    // Later lines use entries 0 to 4 for both worlds, which works because the ids are equal, as
    // the comparison of the pictures confirms.
    for (int i = 0; i < 5; ++i) cards.push_back(w->card(kFullCard));
    w->settle();
  }
  ASSERT_EQ(picture_of(incremental.world), picture_of(full.world));
  const EntityId typed = cards[2];
  for (CardWorld* w : {&incremental, &full}) {
    auto* box = w->world.get_mut<TextBoxContent>(typed);
    box->set_text(box->content.to_plain_text() + " and the changelog, with every detail in it");
    w->world.dirty.mark_component_changed<TextBoxContent>(typed);
  }
  // A card no tracker names is not visited: its stale height would show it.
  incremental.world.get_mut<TaskCard>(cards[0])->height = 1.0f;
  incremental.frame();
  // The planted height of 1 is still there, so the frame did not visit this card. It is then put
  // back from the other world, or the final comparison would fail on it.
  EXPECT_EQ(incremental.get<TaskCard>(cards[0]).height, 1.0f);
  incremental.world.get_mut<TaskCard>(cards[0])->height = full.get<TaskCard>(cards[0]).height;

  full.plugin.rebuild(full.world, RebuildScope::Every);
  // Drops the typing's mark after the full rebuild, so the typed card is not taken up once more as
  // a single change.
  full.world.dirty.clear();
  incremental.settle();
  full.settle();
  EXPECT_EQ(picture_of(incremental.world), picture_of(full.world));
  // The longer text must have made the typed card taller than its untouched neighbour. Otherwise
  // equal pictures would say nothing about a change of height.
  EXPECT_GT(incremental.get<TaskCard>(typed).height, incremental.get<TaskCard>(cards[1]).height);
}

// Another user's record may carry any number: sizes beyond the float range, negative or
// zero ones are drawn as they come, without a fault and without a layout that never ends.
TEST(TaskCardPlugin, SizesPastTheFloatRangeNeitherCrashNorHang) {
  // 1e39 is above the largest float, about 3.4e38, so it does not survive the conversion as an
  // ordinary number.
  CardWorld w;
  w.with_fonts();
  for (const char* record : {R"({"title": "Huge", "width": 1e39, "height": 1e39, "status": "s", "statusLabel": "Done",
                                 "tags": [{"id": "a", "label": "A"}], "assigneeName": "A B", "assignee": "u"})",
                             R"({"title": "Tiny", "width": -5, "height": -5, "titleFontSize": 1e-30})",
                             R"({"title": "Zero", "width": 0, "height": 0, "collapsedHeight": -1e39})"}) {
    (void)w.card(record);
  }
  // A fixed number of frames instead of settle(): the test does not ask that such cards come to
  // rest, only that the frames end and all three cards are still there.
  for (int i = 0; i < 5; ++i) w.frame();
  std::size_t cards = 0;
  w.world.each<TaskCard>([&](EntityId, const TaskCard&) { ++cards; });
  EXPECT_EQ(cards, 3u);
}

}  // namespace
}  // namespace varkel_plugin_task_card::renderer
