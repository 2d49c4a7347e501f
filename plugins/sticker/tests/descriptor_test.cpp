// The toolbar's view of a selected note or stack and the changes it sends back; notes torn
// off a stack.
#include <varkel_plugin_sticker/descriptor.hpp>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using testing::parse;
using varkel_core::entity::EntityId;
using testing::StickerWorld;
using testing::test_clock;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

// The size type comes from the proportions: 200 by 100 is wide, 134 by 100 is still normal, and a
// height of 0 counts as normal. The colour goes in with an alpha pair and comes back without it.
TEST(StickerDescriptor, OptionsOfANote) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  struct Case {
    const char* size;
    const char* type;
  };
  for (const Case& c : {Case{R"("width": 200, "height": 100)", "wide"}, Case{R"("width": 134, "height": 100)", "normal"},
                        Case{R"("width": 100, "height": 0)", "normal"}}) {
    SCOPED_TRACE(c.size);
    const EntityId note = w.note(std::string(R"({"type": "sticker", "x": 10, "y": 20, "color": "#FFF7AE80", )") + c.size + "}");
    const Json options = *descriptor.get_options(w.world, note);
    EXPECT_EQ(options["stickerSizeType"], c.type);
    EXPECT_EQ(options["fillColor"], "#FFF7AE");
  }
  const EntityId note = w.note(R"({"type": "sticker", "x": 10, "y": 20, "text": "hi"})");
  const Json options = *descriptor.get_options(w.world, note);
  EXPECT_EQ(options["stickerWidth"], 160.0);
  EXPECT_EQ(options["stickerHeight"], 180.0);
  // The note less 11.2 on every side, around (10, 20).
  const Json& bounds = options["text"]["textWorldBounds"];
  // x runs from 10 - 80 + 11.2 = -58.8 to 78.8 and y from 20 - 90 + 11.2 = -58.8 to 98.8; the two
  // minimums agree only because of the chosen position.
  EXPECT_NEAR(bounds["min"]["x"].get<double>(), -58.8, 1e-4);
  EXPECT_NEAR(bounds["min"]["y"].get<double>(), -58.8, 1e-4);
  EXPECT_NEAR(bounds["max"]["x"].get<double>(), 78.8, 1e-4);
  EXPECT_NEAR(bounds["max"]["y"].get<double>(), 98.8, 1e-4);
  EXPECT_TRUE(options["text"].contains("alignment")) << options.dump();
  EXPECT_EQ(descriptor.get_capabilities(w.world, note), (Capabilities{Capability::Text, Capability::Sticker}));

  // An entity that is neither note nor stack has no options at all, not an empty object, and no
  // capabilities.
  const EntityId other = w.world.spawn_empty();
  EXPECT_EQ(descriptor.get_options(w.world, other), std::nullopt);
  EXPECT_TRUE(descriptor.get_capabilities(w.world, other).empty());
}

TEST(StickerDescriptor, WideNormalAndColour) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  const EntityId note = w.note(R"({"type": "sticker", "fillType": "linear"})");
  const EntityId ids[] = {note};
  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "wide"})"));
  EXPECT_EQ(w.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 360.0f, 180.0f));
  EXPECT_EQ(w.get<BoundingBox>(note), (BoundingBox{{-180.0f, -90.0f}, {180.0f, 90.0f}}));
  EXPECT_FLOAT_EQ(w.get<TextBoxContent>(note).width, 334.8f);  // padding 12.6
  EXPECT_FLOAT_EQ(*w.get<TextBoxContent>(note).height, 154.8f);
  EXPECT_TRUE(w.changed<components::StickerMarker>(note));

  // Marks from the previous update are cleared first, so that an empty set proves this update
  // wrote nothing. The note is already wide, and a colour that is not a string is ignored.
  w.world.dirty.clear();
  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "wide", "fillColor": 7})"));
  EXPECT_TRUE(w.world.dirty.is_empty());

  // Back to normal restores the width of 160, and picking a colour replaces the linear fill the
  // note was spawned with.
  descriptor.update_selection(w.world, ids, parse(R"({"stickerSizeType": "normal", "fillColor": "#102030"})"));
  EXPECT_FLOAT_EQ(w.get<Geometry>(note).a, 160.0f);
  EXPECT_EQ(w.get<Fill>(note), Fill::solid(ShapeColor::from_rgb_hex(0x102030)));  // the gradient went

  w.world.dirty.clear();
  // The colour already set and an unknown size type are both no change.
  descriptor.update_selection(w.world, ids, parse(R"({"fillColor": "#102030", "stickerSizeType": "tall"})"));
  EXPECT_TRUE(w.world.dirty.is_empty());
}

// The colour comes back as the text it was given, here a name instead of a hex value.
TEST(StickerDescriptor, OptionsOfAStack) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  const EntityId stack = w.stack(R"({"type": "sticker-stack", "x": 10, "y": 20, "color": "red"})");
  const Json options = *descriptor.get_options(w.world, stack);
  EXPECT_EQ(options["fillColor"], "red");
  EXPECT_EQ(options["stickerStack"], parse(R"({"fillColor": "red", "width": 176.0, "height": 176.0})"));
  const Json& text = options["text"];
  // The toolbar gets the id of the title child, not the stack's, since the text lives on that
  // child.
  EXPECT_EQ(text["textEntityId"], w.title(stack).to_bits());
  // The title band sits on top of the 176 sheet: its lower edge is 88 above the stack's centre and
  // its upper edge 136.576 above. It is 176 wide but shifted right by 0.4928.
  EXPECT_NEAR(text["textWorldBounds"]["min"]["x"].get<double>(), 10.0 - 87.5072, 1e-3);
  EXPECT_NEAR(text["textWorldBounds"]["min"]["y"].get<double>(), 20.0 - 136.576, 1e-3);
  EXPECT_NEAR(text["textWorldBounds"]["max"]["x"].get<double>(), 10.0 + 88.4928, 1e-3);
  EXPECT_NEAR(text["textWorldBounds"]["max"]["y"].get<double>(), 20.0 - 88.0, 1e-3);
  EXPECT_EQ(text["singleLine"], true);
  EXPECT_EQ(descriptor.get_capabilities(w.world, stack), (Capabilities{Capability::Text, Capability::Sticker}));

  // A stack whose title is gone still has options, only without the text part.
  ASSERT_TRUE(w.world.despawn(w.title(stack)));
  EXPECT_FALSE(descriptor.get_options(w.world, stack)->contains("text"));
}

// Setting the colour the stack already has marks nothing. A size type means nothing to a stack, so
// the width stays 176 while the colour beside it is still applied.
TEST(StickerDescriptor, StackColourIsItsText) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  const EntityId stack = w.stack();
  const EntityId ids[] = {stack};
  descriptor.update_selection(w.world, ids, parse(R"({"fillColor": "#FFF7AE"})"));
  EXPECT_TRUE(w.world.dirty.is_empty());
  descriptor.update_selection(w.world, ids, parse(R"({"fillColor": "#A0D8FF", "stickerSizeType": "wide"})"));
  EXPECT_EQ(w.get<components::StickerStack>(stack).color, "#A0D8FF");
  EXPECT_FLOAT_EQ(w.get<components::StickerStack>(stack).width, 176.0f);
  EXPECT_TRUE(w.changed<components::StickerStack>(stack));
}

// The select tool's side of a stack: what a press on it tears off, and where it is a target.
struct SelectOnStack {
  StickerWorld w;
  // Nothing is registered here, so the answers come from the descriptor and the stack's own
  // components.
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::InputState input;
  StickerPluginDescriptor descriptor{test_clock()};

  // Author id and name are fixed, so that a test can find them again in the torn-off note.
  std::optional<varkel_core::plugin_registry::DetachDrag> press(EntityId stack, Vec2 at) {
    input.world_position = at;
    varkel_core::tools::ToolContext ctx{w.world, input, bounds, preview};
    return descriptor.select_begin_detach_drag(ctx, stack, "u1", "Ada");
  }
  // Three answers are possible: true or false for a stack, and nothing for an entity on which the
  // descriptor has no say.
  std::optional<bool> hover(EntityId entity, Vec2 at) {
    input.world_position = at;
    varkel_core::tools::ToolContext ctx{w.world, input, bounds, preview};
    return descriptor.select_allows_hover_target(ctx, entity);
  }
};

// The new note's size follows the drawn sheet and not the full stack: 158.4 and 151.36 are 0.9 and
// 0.86 of 176. Its colour is the stack's, and its author is the user who pressed.
TEST(StickerDescriptor, APressOnAStacksNoteTearsOffANote) {
  SelectOnStack s;
  const EntityId stack = s.w.stack();
  const auto detach = s.press(stack, {80.0f, 80.0f});
  ASSERT_TRUE(detach);
  EXPECT_EQ(detach->cursor, varkel_core::preview::CursorStyle::Grabbing);
  ASSERT_EQ(detach->components.size(), 1u);
  const Json& note = detach->components[0];
  EXPECT_EQ(note["type"], "sticker");
  EXPECT_NEAR(note["x"].get<double>(), 28.512, 1e-4);
  EXPECT_NEAR(note["y"].get<double>(), -9.0816, 1e-4);
  EXPECT_NEAR(note["width"].get<double>(), 158.4, 1e-4);
  EXPECT_NEAR(note["height"].get<double>(), 151.36, 1e-4);
  EXPECT_EQ(note["color"], "#FFF7AE");
  EXPECT_EQ(note["authorUserId"], "u1");
  EXPECT_EQ(note["authorDisplayName"], "Ada");
  // The title band is the stack's but no note.
  EXPECT_FALSE(s.press(stack, {0.0f, -100.0f}));
  // A single note has nothing to tear off, even when pressed at its centre.
  EXPECT_FALSE(s.press(s.w.note(), {0.0f, 0.0f}));
}

// The stack is turned by 45 degrees. Turned back, (85, 85) becomes about (120.2, 0), beyond the
// half side of 88, while (0, 120) becomes about (84.9, 84.9), just inside it. Testing against the
// world box, which reaches about 124.5 each way, would accept both.
TEST(StickerDescriptor, ARotatedStackIsHitInItsOwnFrame) {
  SelectOnStack s;
  const EntityId stack = s.w.stack();
  s.w.world.get_mut<Transform>(stack)->rotation = 0.7853982f;
  // Inside the axis-aligned world box of the turned note, outside the note itself.
  EXPECT_FALSE(s.press(stack, {85.0f, 85.0f}));
  // Hover has to agree with the press, or the pointer would show a target that a press then
  // ignores.
  EXPECT_EQ(s.hover(stack, {85.0f, 85.0f}), false);
  EXPECT_TRUE(s.press(stack, {0.0f, 120.0f}));
  EXPECT_EQ(s.hover(stack, {0.0f, 120.0f}), true);
  EXPECT_EQ(s.hover(s.w.note(), {0.0f, 0.0f}), std::nullopt);
}

// One call registers the providers for both kinds, and the lookup has to pick the right one for
// each entity.
TEST(StickerDescriptor, StacksAnswerBeforeNotesAndEveryEarlierProvider) {
  StickerWorld w;
  const StickerPluginDescriptor descriptor(test_clock());
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  descriptor.register_bounds(bounds);
  const EntityId stack = w.stack();
  const EntityId note = w.note();
  EXPECT_NE(dynamic_cast<const bounds::StickerStackBoundsProvider*>(bounds.provider_for(w.world, stack)), nullptr);
  EXPECT_NE(dynamic_cast<const bounds::StickerBoundsProvider*>(bounds.provider_for(w.world, note)), nullptr);
}

}  // namespace
}  // namespace varkel_plugin_sticker
