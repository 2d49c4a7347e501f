// The "flip-card" record read and written, and the text hand-over into it.
#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_flip_card/bounds.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_flip_card/handover.hpp>
#include <varkel_plugin_text/components.hpp>

#include "flip_card_world.hpp"

namespace varkel_plugin_flip_card {
namespace {

using components::FlipCard;
using components::FlipCardFace;
using components::ImageMode;
using components::Orientation;
using components::Side;
using testing::CardWorld;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using testing::parse;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text::components::TextBoxContent;

// One paragraph with a single span for each line. An empty face is therefore paragraphs({""}), one
// paragraph holding an empty span, and not an empty array.
Json paragraphs(std::initializer_list<std::string_view> lines) {
  Json blocks = Json::array();
  for (const auto line : lines) blocks.push_back(Json{{"type", "paragraph"}, {"spans", Json::array({Json{{"text", line}}})}});
  return blocks;
}

TEST(FlipCardRecord, TheBareRecordIsAnEmptyVerticalCardShowingItsFront) {
  CardWorld w;
  const EntityId card = w.card();
  const FlipCard& value = w.get<FlipCard>(card);
  EXPECT_EQ(value.width, 300.0f);
  EXPECT_EQ(value.height, 420.0f);
  EXPECT_EQ(value.orientation, Orientation::Vertical);
  EXPECT_EQ(value.activeSide, Side::Front);
  // An empty face still has a paragraph, so there is a span for the first typed letter to go into.
  EXPECT_EQ(value.front.blocks, paragraphs({""}));
  EXPECT_EQ(value.back.blocks, paragraphs({""}));
  EXPECT_EQ(value.front.backgroundColor, "#F1F8D4");
  EXPECT_EQ(value.back.backgroundColor, "#E8E1FF");
  EXPECT_FALSE(value.front.image || value.back.image);
  EXPECT_EQ(value.fontSize, 28.0f);
  EXPECT_EQ(value.textColor, "#202124");
  EXPECT_EQ(value.fontId, "roboto");
  EXPECT_TRUE(value.autoFit);
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{0.0f, 0.0f}));
  // A missing "zIndex" reads as 1, not 0.
  EXPECT_EQ(w.get<ZIndex>(card).value, 1);
  EXPECT_NE(w.world.get<varkel_core::components::NoRotation>(card), nullptr);
  EXPECT_NE(w.world.get<varkel_core::components::ElementMarker>(card), nullptr);
}

TEST(FlipCardRecord, EachKeyFallsBackOnItsOwnRule) {
  // The check is a plain function pointer, so the lambdas in the table can capture nothing and see
  // only the card they are given.
  struct Case {
    const char* record;
    void (*check)(const FlipCard&);
  };
  // Bad values do not share one rule. A width of 10 is raised to the least, 80, while a font size
  // of 0.5 drops to the default 28 and 0.6 is taken as it is. Names match by exact case, so
  // "Horizontal" gives a vertical card. A "front" that is present but null still wins over
  // "frontText" and gives the default face.
  const Case cases[] = {
      {R"({"orientation": "horizontal"})",
       [](const FlipCard& c) { EXPECT_EQ(c.orientation, Orientation::Horizontal); EXPECT_EQ(c.width, 440.0f); EXPECT_EQ(c.height, 300.0f); }},
      {R"({"orientation": "Horizontal"})", [](const FlipCard& c) { EXPECT_EQ(c.orientation, Orientation::Vertical); EXPECT_EQ(c.width, 300.0f); }},
      {R"({"width": 10})", [](const FlipCard& c) { EXPECT_EQ(c.width, 80.0f); }},
      {R"({"fontSize": 0.5})", [](const FlipCard& c) { EXPECT_EQ(c.fontSize, 28.0f); }},
      {R"({"fontSize": 0.6})", [](const FlipCard& c) { EXPECT_EQ(c.fontSize, 0.6f); }},
      {R"({"frontText": "a\nb"})", [](const FlipCard& c) { EXPECT_EQ(c.front.blocks, paragraphs({"a", "b"})); }},
      {R"({"front": null, "frontText": "a"})",
       [](const FlipCard& c) { EXPECT_EQ(c.front, FlipCardFace::default_face()); }},
      {R"({"back": {"text": "x", "backgroundColor": ""}})",
       [](const FlipCard& c) { EXPECT_EQ(c.back.blocks, paragraphs({"x"})); EXPECT_EQ(c.back.backgroundColor, "#E8E1FF"); }},
      {R"({"front": {"image": {"url": "  "}}})", [](const FlipCard& c) { EXPECT_FALSE(c.front.image); }},
      {R"({"front": {"image": {"url": " u ", "mode": "COVER", "width": 0.2}}})",
       [](const FlipCard& c) {
         // A failed ASSERT returns from this lambda alone, which guards the reads of the image
         // below; the loop goes on with the next case.
         ASSERT_TRUE(c.front.image);
         EXPECT_EQ(c.front.image->url, "u");
         EXPECT_EQ(c.front.image->mode, ImageMode::Split);
         // The 0.2 is raised to 1, and the absent height comes out as 1 too.
         EXPECT_EQ(c.front.image->width, 1.0f);
         EXPECT_EQ(c.front.image->height, 1.0f);
       }},
      {R"({"front": {"image": {"url": "u", "mode": "cover", "object_key": "k"}}})",
       [](const FlipCard& c) { EXPECT_EQ(c.front.image->mode, ImageMode::Cover); EXPECT_EQ(c.front.image->objectKey, "k"); }},
      {R"({"front": {"image": {"url": "u", "objectKey": 5, "object_key": "k"}}})",
       [](const FlipCard& c) { EXPECT_EQ(c.front.image->objectKey, ""); }},
      {R"({"activeSide": "back", "autoFit": 0, "textColor": "", "fontId": "inter"})",
       [](const FlipCard& c) {
         EXPECT_EQ(c.activeSide, Side::Back);
         // The number 0 is not taken for false: the value is ignored and the default, true, stays.
         EXPECT_TRUE(c.autoFit);
         EXPECT_EQ(c.textColor, "#202124");
         EXPECT_EQ(c.fontId, "inter");
       }},
  };
  for (const Case& test : cases) {
    // The checks sit in lambdas shared by one loop, so the trace is what names the record that
    // failed.
    SCOPED_TRACE(test.record);
    test.check(factory::read_flip_card(parse(test.record)));
  }
}

// The record sets values away from their defaults, such as "autoFit" false and the back side up,
// since a key lost in writing would otherwise be hidden by the default on reading.
TEST(FlipCardRecord, ItsWrittenRecordReadsBackAsTheSameCard) {
  CardWorld w;
  const EntityId card = w.card(
      R"({"type": "flip-card", "x": 5, "y": -7, "orientation": "horizontal", "activeSide": "back",
          "front": {"text": "hi", "image": {"url": "p.png", "objectKey": "k", "width": 40, "height": 30}},
          "back": {"backgroundColor": "#112233"}, "fontSize": 20, "autoFit": false, "zIndex": 4})");
  const auto record = w.factory.to_value(w.world, card);
  ASSERT_TRUE(record);
  // A second world makes sure that the copy can draw on nothing but the written text.
  CardWorld again;
  const EntityId copy = again.card(record->dump());
  EXPECT_EQ(again.get<FlipCard>(copy), w.get<FlipCard>(card));
  EXPECT_EQ(again.get<Transform>(copy), w.get<Transform>(card));
  EXPECT_EQ(again.get<ZIndex>(copy).value, 4);
}

TEST(FlipCardRecord, ZeroZAndATinyRotationAreLeftOut) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "zIndex": 0, "rotation": 1e-7})");
  const auto record = w.factory.to_value(w.world, card);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->contains("zIndex"));
  EXPECT_FALSE(record->contains("rotation"));
  CardWorld again;
  // With the key left out, the reader falls back to 1, so a zero does not survive the round trip.
  EXPECT_EQ(again.get<ZIndex>(again.card(record->dump())).value, 1);
}

// Another user's move or an undone one carries "x" and "y": the standing card follows.
TEST(FlipCardRecord, ARecordWithAPlaceMovesAStandingCardAndOneWithoutLeavesIt) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "x": 1, "y": 2})");
  // The width shows that the record is applied, while the place, which it does not name, stays at
  // 1, 2.
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "flip-card", "width": 200})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{1.0f, 2.0f}));
  ASSERT_TRUE(w.factory.set_on_entity(w.world, card, parse(R"({"type": "flip-card", "x": 30, "y": 40})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{30.0f, 40.0f}));
  // Unlike set_on_entity, adding to an entity that already has a place ignores the record's "x"
  // and "y".
  ASSERT_TRUE(w.factory.add_to_entity(w.world, card, parse(R"({"type": "flip-card", "x": 9, "y": 9})")));
  EXPECT_EQ(w.get<Transform>(card).position, (varkel_core::Vec2{30.0f, 40.0f}));
}

// The text child of a card with the back being typed.
EntityId type_on_back(CardWorld& w, EntityId card, std::string_view text) {
  // The typed text goes into the box only and is not copied into the card here, so a test that
  // finds it in a result knows that the box was read. The callers pass a card that has had no
  // frame yet.
  auto* value = w.world.get_mut<FlipCard>(card);
  value->activeSide = Side::Back;
  w.frame();
  const auto child = renderer::ensure_text_child(w.world, card);
  EXPECT_TRUE(child);
  auto* box = w.world.get_mut<TextBoxContent>(*child);
  // The flag tells typing in progress from a box that merely shows the card's text.
  box->isEditing = true;
  box->set_text(text);
  return *child;
}

TEST(FlipCardRecord, ARecordArrivingWhileTheBackIsTypedKeepsTheTypedBack) {
  CardWorld w;
  const EntityId card = w.card();
  (void)type_on_back(w, card, "typed");
  // The record brings text for both faces, but only the one being typed resists it: "theirs" is
  // dropped and "f" is taken.
  ASSERT_TRUE(w.factory.set_on_entity(
      w.world, card, parse(R"({"type": "flip-card", "activeSide": "back", "back": {"text": "theirs"}, "front": {"text": "f"}})")));
  const FlipCard& value = w.get<FlipCard>(card);
  EXPECT_EQ(value.back.blocks, paragraphs({"typed"}));
  EXPECT_EQ(value.front.blocks, paragraphs({"f"}));
}

TEST(FlipCardRecord, TheWrittenRecordCarriesTheTextAsTheBoxShowsIt) {
  CardWorld w;
  const EntityId card = w.card();
  (void)type_on_back(w, card, "so far");
  // The card was not synced after the typing, so "so far" can only come from the text box. The box
  // stands for the side that is up, and the front is written from the card.
  const auto record = w.factory.to_value(w.world, card);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["back"]["blocks"], paragraphs({"so far"}));
  EXPECT_EQ((*record)["front"]["blocks"], paragraphs({""}));
}

// The keystrokes copy the text into the card as it is typed; the commit of the edit must
// still start from the text before it.
TEST(FlipCardRecord, ATextEditCommitsFromTheCardAsItWasWhenEditingBegan) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "front": {"text": "old"}})");
  w.frame();
  bounds::FlipCardBoundsProvider provider(testing::test_clock());
  // Entering the edit is what keeps the starting text. It must come before set_text, or there
  // would be no "old" left to commit from.
  provider.inline_text()->enter_interactive(w.world, card, std::nullopt);
  const auto child = handover::owned_child(w.world, card);
  ASSERT_TRUE(child);
  w.world.get_mut<TextBoxContent>(*child)->set_text("new");
  // From here the card itself holds "new", so its present value cannot serve as the first half of
  // the pair.
  handover::sync_active_text_into_card(w.world, card);
  // The pair is the card before and after the edit. Asking for it also moves the start forward, so
  // the call is not a plain read and should be made once for each commit.
  const auto values = w.factory.linked_child_commit_values(w.world, card, *child);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->first["front"]["blocks"], paragraphs({"old"}));
  EXPECT_EQ(values->second["front"]["blocks"], paragraphs({"new"}));
  // The next commit starts where this one ended.
  const auto again = w.factory.linked_child_commit_values(w.world, card, *child);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first["front"]["blocks"], paragraphs({"new"}));
}

TEST(FlipCardRecord, RemovalTakesTheChildrenAlong) {
  CardWorld w;
  const EntityId card = w.card();
  w.frame();
  // The list is taken before the removal, while the children still stand, so that each can be
  // checked afterwards.
  const auto children = w.factory.linked_entities_on_despawn(w.world, card);
  EXPECT_EQ(children.size(), 5u);  // body, text, button, label, target; no picture, no preload
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, card));
  for (const EntityId child : children) EXPECT_FALSE(w.world.contains(child));
  // Only the card's component and its children go; the entity is still there to be queried, and it
  // keeps the marker checked below.
  EXPECT_EQ(w.world.get<FlipCard>(card), nullptr);
  EXPECT_NE(w.world.get<varkel_core::components::SkipTextScaleBake>(card), nullptr);
}

}  // namespace
}  // namespace varkel_plugin_flip_card
