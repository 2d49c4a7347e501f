// The toolbar's options and commands, the bounds' resize and the hand-over of editing.
#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_flip_card/bounds.hpp>
#include <varkel_plugin_flip_card/descriptor.hpp>
#include <varkel_plugin_flip_card/tool.hpp>
#include <varkel_plugin_text/components.hpp>

#include <varkel_plugin_flip_card/handover.hpp>

#include "flip_card_world.hpp"

namespace varkel_plugin_flip_card {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using components::FlipCard;
using components::Orientation;
using components::Side;
using testing::CardWorld;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using testing::parse;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_plugin_text::components::TextBoxContent;

// Adds the two ways a card gets changed to the shared test world: toolbar commands through the
// descriptor, and resizing and typing through the bounds provider. Both work on the same world, so
// a test can edit through one and check the effect through the other.
struct DescriptorWorld : CardWorld {
  FlipCardPluginDescriptor descriptor{testing::test_clock()};
  bounds::FlipCardBoundsProvider provider{testing::test_clock()};

  // Sends the update as a selection of one. The span points at the by-value parameter, so it is
  // valid only during this call.
  void command(EntityId card, std::string_view update) {
    descriptor.update_selection(world, std::span(&card, 1), parse(update));
  }
};

// Runs apply_command on plain card values, with no world or frame involved. The first case pins
// the order: from back, flip gives front and activeSide then keeps front, whereas the reverse
// order would end on back. Flip also precedes the colour, which therefore lands on the back face.
TEST(FlipCardDescriptor, CommandsApplyKeyByKeyInTheirOrder) {
  struct Case {
    const char* card;
    const char* update;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*check)(const FlipCard&);
  };
  // A change of orientation swaps the sides, so the default 300 by 420 becomes 420 by 300. A card
  // read as horizontal starts at 440 by 300 and keeps that when told the same orientation again.
  // An accepted font size turns autoFit off; the refused 0.5 leaves both 28 and autoFit as they
  // were.
  const Case cases[] = {
      {R"({"activeSide": "back"})", R"({"flip": true, "activeSide": "front"})",
       [](const FlipCard& c) { EXPECT_EQ(c.activeSide, Side::Front); }},
      {"{}", R"({"flip": true})", [](const FlipCard& c) { EXPECT_EQ(c.activeSide, Side::Back); }},
      {"{}", R"({"orientation": "horizontal"})",
       [](const FlipCard& c) { EXPECT_EQ(c.orientation, Orientation::Horizontal); EXPECT_EQ(c.width, 420.0f); EXPECT_EQ(c.height, 300.0f); }},
      {R"({"orientation": "horizontal"})", R"({"orientation": "horizontal"})",
       [](const FlipCard& c) { EXPECT_EQ(c.width, 440.0f); EXPECT_EQ(c.height, 300.0f); }},
      {"{}", R"({"fontSize": 20})", [](const FlipCard& c) { EXPECT_EQ(c.fontSize, 20.0f); EXPECT_FALSE(c.autoFit); }},
      {"{}", R"({"fontSize": 0.5})", [](const FlipCard& c) { EXPECT_EQ(c.fontSize, 28.0f); EXPECT_TRUE(c.autoFit); }},
      {"{}", R"({"backgroundColor": ""})", [](const FlipCard& c) { EXPECT_EQ(c.front.backgroundColor, "#F1F8D4"); }},
      {"{}", R"({"flip": true, "backgroundColor": "#000000"})",
       [](const FlipCard& c) { EXPECT_EQ(c.back.backgroundColor, "#000000"); EXPECT_EQ(c.front.backgroundColor, "#F1F8D4"); }},
      {R"({"front": {"image": {"url": "u"}}})", R"({"image": null})", [](const FlipCard& c) { EXPECT_FALSE(c.front.image); }},
      {"{}", R"({"imageMode": "cover"})", [](const FlipCard& c) { EXPECT_FALSE(c.front.image); }},
      {"{}", R"({"image": {"url": " p ", "object_key": "k", "mode": "cover"}})",
       [](const FlipCard& c) {
         // The lines below dereference the image, so this must stop on failure. ASSERT returns
         // from the lambda only, and the loop goes on to the next case.
         ASSERT_TRUE(c.front.image);
         EXPECT_EQ(c.front.image->url, "p");
         EXPECT_EQ(c.front.image->objectKey, "k");
         EXPECT_EQ(c.front.image->mode, components::ImageMode::Cover);
       }},
  };
  for (const Case& test : cases) {
    // Names the card and the update in a failure message, since the cases share the same loop.
    SCOPED_TRACE(std::string(test.card) + " " + test.update);
    // Each case reads its own card, so no command carries over into the next one.
    FlipCard card = factory::read_flip_card(parse(test.card));
    apply_command(card, parse(test.update));
    test.check(card);
  }
}

TEST(FlipCardDescriptor, ACommandThatChangesNothingWritesNothing) {
  DescriptorWorld w;
  const EntityId card = w.card();
  // The check below needs a world in which no change mark from creating the card is left.
  w.frame();
  // The front is already showing, 0.5 is refused as a font size and the unknown key is passed
  // over, so the card must not be marked as changed.
  w.command(card, R"({"backgroundColor": "", "fontSize": 0.5, "activeSide": "front", "unknown": 1})");
  EXPECT_FALSE(w.world.dirty.is_component_changed<FlipCard>(card));
  // The counterpart: a real change must set the mark, which shows that the check above is able to
  // notice one.
  w.command(card, R"({"textColor": "#ff0000"})");
  EXPECT_TRUE(w.world.dirty.is_component_changed<FlipCard>(card));
  EXPECT_EQ(w.get<FlipCard>(card).textColor, "#ff0000");
}

TEST(FlipCardDescriptor, FlippingWhileTheBackIsTypedEndsEditingAndKeepsTheText) {
  DescriptorWorld w;
  const EntityId card = w.card(R"({"type": "flip-card", "activeSide": "back"})");
  w.frame();
  w.provider.inline_text()->enter_interactive(w.world, card, std::nullopt);
  const auto child = handover::owned_child(w.world, card);
  ASSERT_TRUE(child);
  auto* box = w.world.get_mut<TextBoxContent>(*child);
  ASSERT_TRUE(box->isEditing);
  // Writes straight into the text box, bypassing the key handler, so the flip command itself has
  // to carry the text over to the card.
  box->set_text("typed");
  w.command(card, R"({"flip": true})");
  EXPECT_FALSE(w.get<TextBoxContent>(*child).isEditing);
  const FlipCard& value = w.get<FlipCard>(card);
  EXPECT_EQ(value.activeSide, Side::Front);
  // The text must reach the back, the side being typed on, although the front is active by now.
  // Storing it after the flip by active side would put it on the wrong face.
  EXPECT_EQ(value.back.blocks[0]["spans"][0]["text"], "typed");
}

TEST(FlipCardDescriptor, OptionsShowTheActiveFaceAndTheTextBoxWhileItStands) {
  DescriptorWorld w;
  const EntityId card = w.card(
      R"({"type": "flip-card", "activeSide": "back", "frontText": "f", "back": {"text": "b", "image": {"url": "u"}}})");
  // Asked before the first frame, when the card has no text box yet: the face values are there,
  // but neither the text options nor the text capability.
  auto options = w.descriptor.get_options(w.world, card);
  ASSERT_TRUE(options);
  EXPECT_EQ((*options)["activeSide"], "back");
  EXPECT_EQ((*options)["backgroundColor"], "#E8E1FF");
  // The image was given without a mode, so this is the default one.
  EXPECT_EQ((*options)["imageMode"], "split");
  EXPECT_EQ((*options)["frontText"], "f");
  EXPECT_EQ((*options)["backText"], "b");
  EXPECT_FALSE(options->contains("text"));
  EXPECT_TRUE(w.descriptor.get_capabilities(w.world, card).empty());
  w.frame();
  options = w.descriptor.get_options(w.world, card);
  ASSERT_TRUE(options->contains("text"));
  EXPECT_EQ((*options)["text"]["canonicalTextEditing"], false);
  EXPECT_TRUE((*options)["text"].contains("textWorldBounds"));
  // The extra parentheses keep the macro from splitting its arguments at commas inside the braces.
  EXPECT_EQ(w.descriptor.get_capabilities(w.world, card), (Capabilities{Capability::Text}));
  // A cover face loses its text box, and with it the text options.
  w.command(card, R"({"imageMode": "cover"})");
  // The text box follows the card during a frame, so the new mode needs one before the options are
  // read again.
  w.frame();
  EXPECT_FALSE(w.descriptor.get_options(w.world, card)->contains("text"));
  EXPECT_TRUE(w.descriptor.get_capabilities(w.world, card).empty());
}

TEST(FlipCardBounds, AResizeChangesTheSizeDownTo120) {
  DescriptorWorld w;
  const EntityId card = w.card();
  // The requested box is 50 wide and 500 high. The width is raised to 120, while the height is
  // taken over as 500 even though the axis is Width.
  EXPECT_TRUE(w.provider.apply_dimension_resize_axis(BoundingBox{{-25.0f, -250.0f}, {25.0f, 250.0f}}, ResizeAxis::Width,
                                                     w.world, card));
  EXPECT_EQ(w.get<FlipCard>(card).width, 120.0f);
  EXPECT_EQ(w.get<FlipCard>(card).height, 500.0f);
  // The bounds are rewritten from the raised width, not the requested one: 120 / 2 = 60 around the
  // centre at 0. No frame is needed for this.
  EXPECT_EQ(w.get<BoundingBox>(card).max.x, 60.0f);
  // This box is 120.05 wide, above the minimum, yet counts as no change because it differs from
  // the current 120 by only 0.05.
  EXPECT_FALSE(w.provider.apply_dimension_resize_axis(BoundingBox{{-60.05f, -250.0f}, {60.0f, 250.0f}},
                                                      ResizeAxis::Width, w.world, card));
}

TEST(FlipCardBounds, KeysLandInTheCardAsTheyAreTyped) {
  DescriptorWorld w;
  const EntityId card = w.card();
  // No frame has run, so entering the editor has to provide the text box by itself.
  w.provider.inline_text()->enter_interactive(w.world, card, std::nullopt);
  ASSERT_TRUE(handover::owned_child(w.world, card));
  const varkel_core::components::bounds_provider::KeyInput key{"H", "KeyH", true, false, false, false};
  EXPECT_TRUE(w.provider.inline_text()->handle_key_input(w.world, card, key));
  // Read while editing is still on and without a frame: the key handler stores the text in the
  // card at once, not when editing ends.
  EXPECT_EQ(w.get<FlipCard>(card).front.blocks[0]["spans"][0]["text"], "H");
  w.provider.inline_text()->exit_interactive(w.world, card);
  // Leaving ends the editing but keeps the text box, which is looked up again here.
  EXPECT_FALSE(w.get<TextBoxContent>(*handover::owned_child(w.world, card)).isEditing);
}

TEST(FlipCardTool, ANewCardIsEmptyOnBothFacesAndTakesTheToolsOrientation) {
  const Json vertical = tool::build_components(false, {10.0f, 20.0f});
  EXPECT_EQ(vertical["width"], 300);
  EXPECT_EQ(vertical["height"], 420);
  EXPECT_EQ(vertical["front"], (Json{{"text", ""}}));
  tool::FlipCardTool tool;
  // Goes in through the general options call, which has to reach the tool's own handling of
  // orientation for the next check to hold.
  tool.apply_options(parse(R"({"orientation": "horizontal"})"));
  EXPECT_TRUE(tool.horizontal());
  const Json horizontal = tool::build_components(tool.horizontal(), {0.0f, 0.0f});
  EXPECT_EQ(horizontal["orientation"], "horizontal");
  EXPECT_EQ(horizontal["width"], 440);
}

}  // namespace
}  // namespace varkel_plugin_flip_card
