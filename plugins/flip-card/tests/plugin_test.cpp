// The faces' layout, the children that draw a card, and the flip.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "flip_card_world.hpp"

namespace varkel_plugin_flip_card {
namespace {

using components::FlipCard;
using components::FlipCardTextFace;
using components::Side;
using renderer::face_layout;
using testing::CardWorld;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::Vec2;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Fill;
namespace role = components::role;

// The numbers belong to the bare 300 by 420 card, measured from its centre with y growing
// downward. The content gets what the margins and the button leave: 300 - 2 × 19.5 = 261 wide and
// 420 - 3 × 19.5 - 43.5 = 318 high.
TEST(FlipCardLayout, AVerticalCardsPartsSitByItsMarginAndButton) {
  const FlipCard card = factory::read_flip_card(testing::parse(R"({"type": "flip-card"})"));
  const auto layout = face_layout(card, Side::Front, false);
  EXPECT_FLOAT_EQ(layout.margin, 19.5f);
  EXPECT_FLOAT_EQ(layout.button.width, 174.0f);
  EXPECT_FLOAT_EQ(layout.button.height, 43.5f);
  // The button stands one margin above the bottom edge: 210 - 19.5 - 43.5 / 2 = 168.75.
  EXPECT_FLOAT_EQ(layout.button.centre.y, 168.75f);
  EXPECT_FLOAT_EQ(layout.content.width, 261.0f);
  EXPECT_FLOAT_EQ(layout.content.height, 318.0f);
  // The content runs from one margin below the top edge, -190.5, to 127.5, one margin above the
  // button's top at 147, and the middle of that span is -31.5.
  EXPECT_FLOAT_EQ(layout.content.centre.y, -31.5f);
  ASSERT_TRUE(layout.text);
  EXPECT_FLOAT_EQ(layout.text->height, 318.0f);
  EXPECT_FALSE(layout.picture);
}

TEST(FlipCardLayout, ASplitPictureTakesTheTopAndKeepsItsAspect) {
  // A picture of the image area's own shape fills it.
  const FlipCard card = factory::read_flip_card(testing::parse(
      R"({"type": "flip-card", "front": {"text": "t", "image": {"url": "u", "width": 261, "height": 133.56}}})"));
  const auto with_text = face_layout(card, Side::Front, true);
  ASSERT_TRUE(with_text.picture && with_text.text);
  EXPECT_NEAR(with_text.picture->width, 261.0f, 1e-3f);
  EXPECT_NEAR(with_text.picture->height, 133.56f, 1e-3f);
  // Counted from the content's top edge: -31.5 - 159 = -190.5, then half the picture's height
  // down, which gives -123.72.
  EXPECT_NEAR(with_text.picture->centre.y, -31.5f - 159.0f + 66.78f, 1e-3f);
  EXPECT_NEAR(with_text.text->width, 261.0f, 1e-3f);
  // The picture takes 0.42 of the 318 and a gap of 13.65, 0.7 of the margin, lies below it: 318 -
  // 133.56 - 13.65 = 170.79 is left for the text.
  EXPECT_NEAR(with_text.text->height, 170.79f, 1e-3f);
  // Without text the picture has the whole content box, held to its aspect.
  const auto alone = face_layout(card, Side::Front, false);
  // The 261 width is the limit here, so the height stays at 133.56 although the box would allow
  // 318.
  EXPECT_NEAR(alone.picture->width, 261.0f, 1e-3f);
  EXPECT_NEAR(alone.picture->height, 133.56f, 1e-3f);
  // A text box is still returned when the flag is false, at the full content height, so it
  // overlaps the picture instead of sharing the room with it.
  EXPECT_NEAR(alone.text->height, 318.0f, 1e-3f);
}

TEST(FlipCardLayout, AHorizontalCardPutsThePictureLeft) {
  const FlipCard card = factory::read_flip_card(testing::parse(
      R"({"type": "flip-card", "orientation": "horizontal", "front": {"image": {"url": "u", "width": 10, "height": 1000}}})"));
  const auto layout = face_layout(card, Side::Front, true);
  ASSERT_TRUE(layout.picture && layout.text);
  EXPECT_LT(layout.picture->centre.x, 0.0f);
  EXPECT_GT(layout.text->centre.x, 0.0f);
  // A picture 100 times as tall as it is wide is bound by the height of its area, which beside the
  // text is the whole content height, not a share of it as on a vertical card.
  EXPECT_NEAR(layout.picture->height, layout.content.height, 1e-3f);
}

// However wide the picture, its child stays the card's size: the image cuts it to the box.
TEST(FlipCardLayout, ACoverPictureTakesTheCardsBoxAndLeavesNoText) {
  // One picture is 2:1 and the other 250:1, both far from the card's own shape, so equal results
  // show that the picture's size does not enter the layout.
  for (const char* size : {R"("width": 200, "height": 100)", R"("width": 2000, "height": 8)"}) {
    const FlipCard card = factory::read_flip_card(testing::parse(
        std::string(R"({"type": "flip-card", "front": {"image": {"url": "u", "mode": "cover", )") + size + "}}}"));
    const auto layout = face_layout(card, Side::Front, true);
    ASSERT_TRUE(layout.picture) << size;
    // The flag asks for text, but cover mode overrides it: callers must be ready for a layout
    // without a text box.
    EXPECT_FALSE(layout.text);
    EXPECT_FLOAT_EQ(layout.picture->width, 300.0f) << size;
    EXPECT_FLOAT_EQ(layout.picture->height, 420.0f) << size;
    EXPECT_FLOAT_EQ(layout.picture->centre.x, 0.0f);
    EXPECT_FLOAT_EQ(layout.picture->centre.y, 0.0f);
  }
}

TEST(FlipCardLayout, TheTextSizeIsHeldBetween8AndItsArea) {
  // The cap is 0.42 of the area's height, so 200 in an area of 100 becomes 42. A size of 2 is
  // raised to the floor of 8, and 28 passes unchanged since the cap for 318 is 133.56.
  EXPECT_FLOAT_EQ(renderer::text_font_size(200.0f, 100.0f), 42.0f);
  EXPECT_FLOAT_EQ(renderer::text_font_size(2.0f, 100.0f), 8.0f);
  EXPECT_FLOAT_EQ(renderer::text_font_size(28.0f, 318.0f), 28.0f);
}

TEST(FlipCardLayout, ShapeColoursReadSixDigitsOrFallBack) {
  // Outer spaces and a doubled # are accepted. The pairs f1, f8 and d4 are 241, 248 and 212, each
  // divided by 255.
  const auto green = renderer::parse_shape_color(" ##f1f8d4 ");
  EXPECT_NEAR(green.r, 0.945f, 1e-3f);
  EXPECT_NEAR(green.g, 0.973f, 1e-3f);
  EXPECT_NEAR(green.b, 0.831f, 1e-3f);
  EXPECT_EQ(green.a, 1.0f);
  // The short form is not widened to six digits and a colour name is not looked up: these, a bad
  // digit and an empty string give the same pale fallback instead of an error.
  for (const char* text : {"#abc", "red", "#12345g", ""}) {
    const auto fallback = renderer::parse_shape_color(text);
    EXPECT_EQ(fallback.r, 0.95f) << text;
    EXPECT_EQ(fallback.g, 0.97f) << text;
  }
}

TEST(FlipCardPlugin, ACardIsDrawnByItsChildrenAndComesToRest) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "front": {"text": "Hi"}})");
  w.frame();
  for (const std::uint8_t r : {role::kBody, role::kText, role::kButton, role::kButtonLabel, role::kClickTarget}) {
    // The cast makes a failure print the role's number, as a std::uint8_t would be streamed as a
    // character.
    EXPECT_TRUE(w.child(card, r)) << int(r);
  }
  EXPECT_FALSE(w.child(card, role::kImage));
  const EntityId text = *w.child(card, role::kText);
  EXPECT_EQ(w.get<FlipCardTextFace>(text).side, Side::Front);
  EXPECT_EQ(w.get<varkel_plugin_text::components::TextBoxContent>(text).content.to_plain_text(), "Hi");
  // The click target does not turn the card itself: it carries an event whose data asks for the
  // flip.
  const auto& action = w.get<varkel_core::click_action::ClickAction>(*w.child(card, role::kClickTarget));
  EXPECT_EQ(action.event.name, "plugin_selection_update");
  EXPECT_EQ((*action.event.payload)["data"], (Json{{"flip", true}}));
  // A second update of the unchanged card writes nothing.
  w.world.dirty.mark_component_changed<FlipCard>(card);
  // The plugin is called directly because frame() would clear the marks that the next line counts.
  // The card is marked as changed, so it is looked at again, and the zero shows that equal
  // transforms are not written.
  w.plugin.update_world(w.world, {}, 0.0);
  EXPECT_EQ(w.world.dirty.entities_for_components({varkel_core::component_type::key_of<Transform>()}).size(), 0u);
}

TEST(FlipCardPlugin, TheFlipSqueezesTheWidthSwapsFacesAtTheMiddleAndComesToRest) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "back": {"text": "B"}})");
  // This frame builds the card on its front, so the side set below is a change to animate and not
  // the state the card starts in.
  w.frame(1000.0);
  w.world.get_mut<FlipCard>(card)->activeSide = Side::Back;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  // The frame that finds the new side starts the flip at its own time, 1000. Later frames here
  // carry no marks, so the flip moves on from what the plugin itself remembers.
  w.frame(1000.0);
  EXPECT_TRUE(w.plugin.requires_continuous_update());
  const EntityId body = *w.child(card, role::kBody);
  w.frame(1070.0);
  // At 70 ms the first half of the flip, 140 ms long, is half over, so the width is at 0.5.
  EXPECT_FLOAT_EQ(w.get<Transform>(body).scale.x, 0.5f);
  EXPECT_FLOAT_EQ(w.get<Transform>(body).scale.y, 1.0f);
  // The blue channel is enough to tell the faces apart: D4 on the front, FF on the back.
  EXPECT_EQ(w.get<Fill>(body).color.b, renderer::parse_shape_color("#F1F8D4").b);
  w.frame(1140.0);
  // The middle of the 280 ms is the narrowest point, yet the width stays at 0.015 and not zero.
  // Colour and text have both changed to the back by this frame.
  EXPECT_FLOAT_EQ(w.get<Transform>(body).scale.x, 0.015f);
  EXPECT_EQ(w.get<Fill>(body).color.b, renderer::parse_shape_color("#E8E1FF").b);
  EXPECT_EQ(w.get<varkel_plugin_text::components::TextBoxContent>(*w.child(card, role::kText)).content.to_plain_text(), "B");
  w.frame(1280.0);
  // The scale is compared exactly: the end must write a plain 1, not a value close to it, and then
  // the plugin stops asking for frames.
  EXPECT_EQ(w.get<Transform>(body).scale, (Vec2{1.0f, 1.0f}));
  EXPECT_FALSE(w.plugin.requires_continuous_update());
}

TEST(FlipCardPlugin, AHorizontalCardSqueezesItsHeight) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "orientation": "horizontal"})");
  w.frame(0.0);
  w.world.get_mut<FlipCard>(card)->activeSide = Side::Back;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame(0.0);
  // The same 70 ms step as for the vertical card, so the same 0.5 is due, on y.
  w.frame(70.0);
  const auto& scale = w.get<Transform>(*w.child(card, role::kBody)).scale;
  EXPECT_FLOAT_EQ(scale.x, 1.0f);
  EXPECT_FLOAT_EQ(scale.y, 0.5f);
}

TEST(FlipCardPlugin, MidFlipOnlyTheBodyPictureAndTextMove) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "front": {"text": "t", "image": {"url": "u"}}})");
  w.frame(0.0);
  w.world.get_mut<FlipCard>(card)->activeSide = Side::Back;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame(0.0);
  // At 30 ms the flip is well before its middle at 140, so the front's picture is still there to
  // move. The direct call keeps the marks for the query below.
  w.plugin.update_world(w.world, {}, 30.0);
  const auto moved = w.world.dirty.entities_for_components({varkel_core::component_type::key_of<Transform>()});
  EXPECT_EQ(moved.size(), 3u);
  // With the count of three, this leaves the button, its label and the click target unmarked: they
  // hold still while the card turns.
  for (const std::uint8_t r : {role::kBody, role::kImage, role::kText}) EXPECT_TRUE(moved.contains(*w.child(card, r)));
}

TEST(FlipCardPlugin, TheOtherFacesPictureIsPreloadedUnlessItIsTheSame) {
  CardWorld w;
  const EntityId same = w.card(
      R"({"type": "flip-card", "front": {"image": {"url": "a", "objectKey": "k"}}, "back": {"image": {"url": "b", "objectKey": "k"}}})");
  const EntityId other = w.card(
      R"({"type": "flip-card", "front": {"image": {"url": "a"}}, "back": {"image": {"url": "b", "width": 7, "height": 9}}})");
  w.frame();
  // The URLs differ but the object keys are equal, and the key decides that both faces show one
  // picture.
  EXPECT_FALSE(w.child(same, role::kPreload));
  const auto preload = w.child(other, role::kPreload);
  ASSERT_TRUE(preload);
  EXPECT_NE(w.world.get<varkel_plugin_image_element::components::ImagePreloadOnly>(*preload), nullptr);
  EXPECT_EQ(w.get<ImageSource>(*preload).url, "b");
  // The preload takes the size from the back's record along with its URL.
  EXPECT_EQ(w.get<ImageSource>(*preload).width, 7.0f);
}

TEST(FlipCardPlugin, ACoverFaceHasNoTextAndItsPictureHangsUnderTheBody) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "front": {"text": "x", "image": {"url": "u", "mode": "cover"}}})");
  w.frame();
  EXPECT_FALSE(w.child(card, role::kText));
  // Asking for the text child outright does not create one either while the cover picture is up.
  EXPECT_FALSE(renderer::ensure_text_child(w.world, card));
  // The parent depends on the mode: a cover picture hangs under the body, a split one directly
  // under the card, and a change of mode must move it.
  EXPECT_EQ(w.get<Parent>(*w.child(card, role::kImage)).entity, *w.child(card, role::kBody));
  // Back to split: the text returns.
  w.world.get_mut<FlipCard>(card)->front.image->mode = components::ImageMode::Split;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame();
  EXPECT_TRUE(w.child(card, role::kText));
  EXPECT_EQ(w.get<Parent>(*w.child(card, role::kImage)).entity, card);
}

TEST(FlipCardPlugin, ABodyDespawnedByHandComesBackAndOrphansGo) {
  CardWorld w;
  const EntityId card = w.card();
  const EntityId gone = w.card();
  w.frame();
  const EntityId body = *w.child(card, role::kBody);
  const EntityId label = *w.child(gone, role::kButtonLabel);
  (void)w.world.despawn(body);
  (void)w.world.despawn(gone);
  w.frame();
  ASSERT_TRUE(w.child(card, role::kBody));
  // The body is rebuilt as a new entity, so an id of a child kept across frames can go stale.
  EXPECT_NE(*w.child(card, role::kBody), body);
  EXPECT_FALSE(w.world.contains(label));
  // Of the two cards, one is left.
  EXPECT_EQ(w.plugin.stats()[0], 1u);
}

TEST(FlipCardPlugin, TheBackShowsAnEmptyBoxAndTheFrontKeepsItsTextAndSizesMoveOnlyPast01) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "frontText": "front words"})");
  w.frame();
  const EntityId text = *w.child(card, role::kText);
  w.world.get_mut<FlipCard>(card)->width = 300.05f;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame();
  // The card grew by 0.05, which moves the box by less than 0.1, so the old width is kept to the
  // last bit.
  EXPECT_EQ(w.get<varkel_plugin_text::components::TextBoxContent>(text).width, 261.0f);
  w.world.get_mut<FlipCard>(card)->activeSide = Side::Back;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame(0.0);
  // 300 ms is past the 280 of the flip, so the box has changed to the back for good.
  w.frame(300.0);
  // Both faces share one text child: the entity found on the front is the one read here, now with
  // the back's content and side.
  const auto& box = w.get<varkel_plugin_text::components::TextBoxContent>(text);
  EXPECT_EQ(box.content.to_plain_text(), "");
  EXPECT_NEAR(*box.height, 318.0f, 0.1f);
  EXPECT_EQ(w.get<FlipCardTextFace>(text).side, Side::Back);
  // Emptying the shared box must not be copied back over the front's words.
  EXPECT_EQ(w.get<FlipCard>(card).front.blocks[0]["spans"][0]["text"], "front words");
}

// Fitted, a face's text only shrinks: grown to its box, the empty back would take a caret as
// tall as the card.
TEST(FlipCardPlugin, AutoFitGrowsAFacesTextButNeverAnEmptyFacesPastTheCardsSize) {
  CardWorld w;
  const EntityId card = w.card(R"({"type": "flip-card"})");
  w.frame();
  const EntityId text = *w.child(card, role::kText);
  // The box is fetched anew at each call, so that no reference is held across a frame that may
  // rewrite or move it.
  const auto fit_range = [&] {
    const auto& box = w.get<varkel_plugin_text::components::TextBoxContent>(text);
    return std::pair(box.minFontSize, box.maxFontSize);
  };
  // With no words to fit, the upper limit is the card's own font size, 28.
  EXPECT_EQ(fit_range(), std::pair(1.0f, 28.0f));
  // The size asked for is held to the face's area, as the text's own size is.
  w.world.get_mut<FlipCard>(card)->fontSize = 200.0f;
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame();
  const float area = *w.get<varkel_plugin_text::components::TextBoxContent>(text).height;
  // The box is 318 high, so the limit is 0.42 × 318 = 133.56 and not the 200 asked for.
  EXPECT_EQ(fit_range(), std::pair(1.0f, renderer::text_font_size(200.0f, area)));
  EXPECT_LT(fit_range().second, 200.0f);
  // A face with text fills the face.
  const EntityId worded = w.card(R"({"type": "flip-card", "front": {"text": "Hello"}})");
  w.frame();
  const auto& box = w.get<varkel_plugin_text::components::TextBoxContent>(*w.child(worded, role::kText));
  // With words in the face the card's font size no longer limits the fit; the upper limit is 4000.
  EXPECT_EQ(std::pair(box.minFontSize, box.maxFontSize), std::pair(1.0f, 4000.0f));
}

// A card made offline gets its synced id after its button was made.
TEST(FlipCardPlugin, TheFlipButtonFollowsTheCardsSyncedId) {
  CardWorld w;
  const EntityId card = w.card();
  w.frame();
  const EntityId target = *w.child(card, role::kClickTarget);
  // Until a synced id is bound, the event names the card by its local entity bits.
  EXPECT_EQ((*w.get<varkel_core::click_action::ClickAction>(target).event.payload)["entity_ids"][0], card.to_bits());
  w.world.bind_synced(card, varkel_core::entity::SyncedId{(7ull << 32) + 3});
  w.world.dirty.mark_component_changed<FlipCard>(card);
  w.frame();
  // The target is the same entity as before, so its payload was rewritten in place and the button
  // was not built again.
  EXPECT_EQ((*w.get<varkel_core::click_action::ClickAction>(target).event.payload)["entity_ids"][0], (7ull << 32) + 3);
}

}  // namespace
}  // namespace varkel_plugin_flip_card
