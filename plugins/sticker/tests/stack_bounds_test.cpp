// A stack's card and title geometry, its resize and the editing it routes to its title.
#include <varkel_plugin_sticker/bounds.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::bounds {
namespace {

using components::StickerStack;
using testing::StickerWorld;
using testing::test_clock;
using varkel_plugin_text::components::TextBoxContent;
using varkel_core::components::bounds_provider::TransformGesture;

// The expected values are products of decimal fractions computed in float, so they are compared
// within a thousandth of a unit.
void expect_near(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST(StickerStackBounds, CardAndTitleOfTheDefaultPad) {
  // For a side of 176 the card reaches 0.64 × 176 = 112.64 to the left, right and bottom, but 0.91
  // × 176 = 160.16 upwards, which makes room for the title.
  const BoundingBox card = stack_card_bounds_from_note_bounds({{-88.0f, -88.0f}, {88.0f, 88.0f}});
  expect_near(card.min, {-112.64f, -160.16f});
  expect_near(card.max, {112.64f, 112.64f});
  const StackTitleLayout title = stack_title_layout(176.0f, 176.0f);
  EXPECT_FLOAT_EQ(title.width, 176.0f);
  // The height is 0.276 × 176 and the top -0.776 × 176 = -136.576. The band therefore ends at
  // -136.576 + 48.576 = -88, exactly on the top edge of the pad.
  EXPECT_NEAR(title.height, 48.576f, 1e-4f);
  expect_near({title.x, title.y}, {-87.5072f, -136.576f});

  const StickerStackBoundsProvider provider(test_clock());
  Transform at;
  at.position = {10.0f, 20.0f};
  const BoundingBox note{{-88.0f, -88.0f}, {88.0f, 88.0f}};
  // The provider is given the bounds of the pad but answers with those of the card, moved by the
  // position: -160.16 + 20 = -140.16 at the top.
  const BoundingBox world = provider.world_bounds(at, note);
  expect_near(world.min, {-102.64f, -140.16f});
  expect_near(world.max, {122.64f, 132.64f});
  // The title band is part of the stack; above it nothing is.
  EXPECT_TRUE(provider.hit_test(at, note, {10.0f, -140.0f}));
  EXPECT_FALSE(provider.hit_test(at, note, {10.0f, -141.0f}));
  EXPECT_EQ(provider.selection_bounds(at, note).bounds, world);
  // The pivot is the middle of the card, here (10, -3.76), and not the stack's position (10, 20),
  // because the card reaches further up than down.
  expect_near(provider.rotation_pivot(at, note), world.center());
}

TEST(StickerStackBounds, TitleBandTakesClicksIntoTheTitle) {
  StickerWorld w;
  const EntityId stack = w.stack();
  // The click is measured from the pad's top left corner, so a negative y lies in the band above
  // it. (88, -10) is (0, -98) from the pad's centre, and taking off the title's corner (-87.5072,
  // -136.576) gives (87.5072, 38.576).
  const auto inside = stack_title_click_local(w.world, stack, Vec2{88.0f, -10.0f});
  ASSERT_TRUE(inside);
  expect_near(*inside, {87.5072f, 38.576f});
  EXPECT_EQ(stack_title_click_local(w.world, stack, Vec2{88.0f, 10.0f}), std::nullopt);
  EXPECT_EQ(stack_title_click_local(w.world, stack, std::nullopt), std::nullopt);

  const StickerStackBoundsProvider provider(test_clock());
  // A point on the pad itself, below the band, must not start editing even though the host asked
  // for it.
  provider.inline_text()->enter_interactive(w.world, stack, Vec2{88.0f, 10.0f});
  EXPECT_FALSE(w.get<TextBoxContent>(w.title(stack)).isEditing);
  provider.inline_text()->enter_interactive(w.world, stack, Vec2{88.0f, -10.0f});
  const auto& box = w.get<TextBoxContent>(w.title(stack));
  EXPECT_TRUE(box.isEditing);
  ASSERT_TRUE(box.pendingClick);
  EXPECT_NEAR(box.pendingClick->first, 87.5072f, 1e-3f);
  EXPECT_TRUE(provider.inline_text()->handle_key_input(w.world, stack, {"a", "KeyA"}));
  // The letter goes in before the default text, which is kept: entering by a click does not select
  // the title.
  EXPECT_EQ(w.get<TextBoxContent>(w.title(stack)).content.to_plain_text(), "aSticky stack");
  provider.inline_text()->exit_interactive(w.world, stack);
  EXPECT_FALSE(w.get<TextBoxContent>(w.title(stack)).isEditing);
}

// A stack placed by its tool is to be titled at once: the host asks for editing without a
// point, and what the user types replaces the default title.
TEST(StickerStackBounds, EditingAskedForWithoutAPointReplacesTheTitle) {
  StickerWorld w;
  const EntityId stack = w.stack();
  const StickerStackBoundsProvider provider(test_clock());
  provider.inline_text()->enter_interactive(w.world, stack, std::nullopt);
  const auto& box = w.get<TextBoxContent>(w.title(stack));
  EXPECT_TRUE(box.isEditing);
  EXPECT_FALSE(box.pendingClick);
  EXPECT_TRUE(provider.inline_text()->handle_key_input(w.world, stack, {"P", "KeyP"}));
  // After a click the same kind of key press only inserts a letter; here the whole default title
  // has given way to it.
  EXPECT_EQ(w.get<TextBoxContent>(w.title(stack)).content.to_plain_text(), "P");
}

TEST(StickerStackBounds, ResizeKeepsAFloorAndMovesTheTitle) {
  StickerWorld w;
  const EntityId stack = w.stack();
  const StickerStackBoundsProvider provider(test_clock());
  // Both sides are raised from 10 to the floor of 32, and the call still reports success. The
  // bounds stay centred, so they become 16 each way.
  ASSERT_TRUE(provider.apply_dimension_resize(w.world, stack, 10.0f, 10.0f));
  EXPECT_EQ(w.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 32.0f, 32.0f}));
  EXPECT_EQ(w.get<BoundingBox>(stack), (BoundingBox{{-16.0f, -16.0f}, {16.0f, 16.0f}}));
  const EntityId title = w.title(stack);
  // The title keeps its share of the pad: the same fractions that give -87.5072 and -136.576 at
  // 176 apply to the side of 32.
  expect_near(w.get<Transform>(title).position, {-0.4972f * 32.0f, -0.776f * 32.0f});
  EXPECT_NEAR(w.get<BoundingBox>(title).max.y, 0.276f * 32.0f, 1e-4f);
  const auto& box = w.get<TextBoxContent>(title);
  EXPECT_FLOAT_EQ(box.width, 32.0f);
  // The font shrinks with the side, to 29.92 × 32 / 176 = 5.44. It is not held at the box's
  // minFontSize of 12.
  EXPECT_FLOAT_EQ(box.fontSize, 29.92f * (32.0f / 176.0f));
  EXPECT_TRUE(w.changed<StickerStack>(stack));
  EXPECT_TRUE(w.changed<TextBoxContent>(title));

  const EntityId note = w.note();
  // A note is not a stack, so the resize is refused with false.
  EXPECT_FALSE(provider.apply_dimension_resize(w.world, note, 100.0f, 100.0f));
  // Both the resize snapshot and the text commit name the stack's component, although each also
  // changes the title child.
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::Resize), ComponentTypes{"sticker-stack"});
  EXPECT_EQ(provider.inline_text()->commit_component(), "sticker-stack");
}

TEST(StickerStackBounds, WithoutItsTitleAStackEditsNothing) {
  StickerWorld w;
  const EntityId stack = w.stack();
  const EntityId title = w.title(stack);
  // The title goes while its stack lives on. The double click and the request to edit must then
  // return quietly, and the key must be reported as not handled.
  ASSERT_TRUE(w.world.despawn(title));
  const StickerStackBoundsProvider provider(test_clock());
  provider.inline_text()->handle_double_click(w.world, stack, Vec2{88.0f, -10.0f}, std::nullopt);
  provider.inline_text()->enter_interactive(w.world, stack, Vec2{88.0f, -10.0f});
  EXPECT_FALSE(provider.inline_text()->handle_key_input(w.world, stack, {"a", "KeyA"}));
  EXPECT_EQ(find_stack_title_child(w.world, stack), std::nullopt);
}

}  // namespace
}  // namespace varkel_plugin_sticker::bounds
