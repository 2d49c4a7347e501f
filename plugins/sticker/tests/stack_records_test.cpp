// The "sticker-stack" record: the stack and its title child read from it, the title rules of
// a live stack, what is written back, the title lookup and the removal.
#include <varkel_plugin_sticker/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_sticker/upkeep.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::factory {
namespace {

using namespace components;
using testing::parse;
using testing::StickerWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::RichContent;
using varkel_plugin_text::text_box::VerticalAlign;

std::string title_text(const StickerWorld& w, EntityId stack) {
  return w.get<TextBoxContent>(w.title(stack)).content.to_plain_text();
}

// A record with nothing but its type fixes every default at once. The stack is compared part by
// part, then its title child, and last the record written back.
TEST(StickerStackRecord, TypeAloneGivesTheDefaultPadWithItsTitleAndWritesItBack) {
  StickerWorld w;
  const EntityId stack = w.stack();
  EXPECT_EQ(w.get<Transform>(stack).position, (varkel_core::Vec2{0.0f, 0.0f}));
  EXPECT_EQ(w.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 176.0f, 176.0f}));
  EXPECT_EQ(w.get<BoundingBox>(stack), (BoundingBox{{-88.0f, -88.0f}, {88.0f, 88.0f}}));
  EXPECT_EQ(w.get<ZIndex>(stack), (ZIndex{1, varkel_core::components::z_index::kNormalLayer}));
  EXPECT_NE(w.world.get<NoRotation>(stack), nullptr);
  EXPECT_NE(w.world.get<ElementMarker>(stack), nullptr);
  EXPECT_EQ(w.get<EntityType>(stack).kind, "sticker-stack");
  EXPECT_EQ(w.get<StickerStackAnimation>(stack), StickerStackAnimation{});

  const EntityId title = w.title(stack);
  EXPECT_EQ(w.get<Parent>(title).entity, stack);
  EXPECT_NEAR(w.get<Transform>(title).position.x, -87.5072f, 1e-4f);
  EXPECT_NEAR(w.get<Transform>(title).position.y, -136.576f, 1e-4f);
  EXPECT_NEAR(w.get<BoundingBox>(title).max.y, 48.576f, 1e-4f);
  // The title's box starts at its own origin, unlike the pad's, which is centred. The child's
  // position is therefore its top left corner relative to the stack.
  EXPECT_EQ(w.get<BoundingBox>(title).min, (varkel_core::Vec2{0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(w.get<BoundingBox>(title).max.x, 176.0f);
  // The five layers take the local z values 0 to 4, so 5 puts the title above them all.
  EXPECT_EQ(w.get<LocalZ>(title).value, 5u);
  EXPECT_NE(w.world.get<NonSelectable>(title), nullptr);
  EXPECT_NE(w.world.get<StickerStackTitleLabel>(title), nullptr);
  EXPECT_NE(w.world.get<TextBoxLinks>(title), nullptr);
  const auto& box = w.get<TextBoxContent>(title);
  EXPECT_EQ(box.content.to_plain_text(), "Sticky stack");
  // The default font is 0.17 of the shorter side: 0.17 × 176 = 29.92.
  EXPECT_FLOAT_EQ(box.fontSize, 29.92f);
  EXPECT_FLOAT_EQ(box.baseFontSize, 29.92f);
  EXPECT_FLOAT_EQ(box.width, 176.0f);
  EXPECT_NEAR(*box.height, 48.576f, 1e-4f);
  EXPECT_TRUE(box.singleLine && box.overflowClip && box.singleLineFit && !box.narrowWrap);
  EXPECT_EQ(box.verticalAlign, VerticalAlign::Center);
  // These limits belong to the box and are wider than the 16 to 30 that bound the font derived
  // from the pad's size.
  EXPECT_FLOAT_EQ(box.minFontSize, 12.0f);
  EXPECT_FLOAT_EQ(box.maxFontSize, 72.0f);
  EXPECT_FLOAT_EQ(box.padding, 0.0f);

  Json written = parse(R"({
      "type": "sticker-stack", "x": 0.0, "y": 0.0, "width": 176.0, "height": 176.0, "color": "#FFF7AE",
      "blocks": [{"type": "paragraph", "spans": [{"text": "Sticky stack"}]}], "zIndex": 1})");
  // The size is added through the float conversion because the comparison is exact: 29.92f widened
  // to double is not the same number as the literal 29.92.
  written["fontSize"] = varkel_base::json::from_f32(29.92f);
  EXPECT_EQ(*w.stack_factory.to_value(w.world, stack), written);
}

// The host gives a new stack the z above every element, and "bring to front" raises it: both
// must hold across a read and reach other users through the record.
TEST(StickerStackRecord, ZIndexIsReadAndWrittenLikeANotes) {
  StickerWorld w;
  const EntityId raised = w.stack(R"({"type": "sticker-stack", "zIndex": 7})");
  EXPECT_EQ(w.get<ZIndex>(raised).value, 7);
  // The text of this record is read into a second stack below, so the raised value has to survive
  // writing and reading together.
  const Json written = *w.stack_factory.to_value(w.world, raised);
  EXPECT_EQ(written["zIndex"], 7);
  const EntityId copy = w.stack(written.dump());
  EXPECT_EQ(w.get<ZIndex>(copy).value, 7);
  // The shorter key "z" is accepted when reading, while writing uses "zIndex".
  EXPECT_EQ(w.get<ZIndex>(w.stack(R"({"type": "sticker-stack", "z": 4})")).value, 4);
}

TEST(StickerStackRecord, TitleFontFollowsTheShorterSideWithinItsLimits) {
  struct Case {
    const char* record;
    float font;
  };
  // A shorter side of 50 would give 0.17 × 50 = 8.5, which is raised to 16; 400 would give 68,
  // which is cut to 30. A size named in the record is taken instead of the derived one, so the
  // same pad of 400 gets 20.
  for (const Case& c : {Case{R"({"width": 100, "height": 50})", 16.0f}, Case{R"({"width": 400, "height": 400})", 30.0f},
                        Case{R"({"width": 400, "height": 400, "fontSize": 20})", 20.0f}}) {
    StickerWorld w;
    const EntityId stack = w.stack(c.record);
    EXPECT_FLOAT_EQ(w.get<TextBoxContent>(w.title(stack)).fontSize, c.font) << c.record;
  }
}

TEST(StickerStackRecord, ColourTextIsKeptAsWritten) {
  StickerWorld w;
  const EntityId stack = w.stack(R"({"type": "sticker-stack", "color": "red"})");
  // Drawing falls back to the default yellow for text that is not hexadecimal. That fallback must
  // not reach the component or the record, or saving a board would replace the user's value.
  EXPECT_EQ(w.get<StickerStack>(stack).color, "red");
  EXPECT_EQ((*w.stack_factory.to_value(w.world, stack))["color"], "red");
}

TEST(StickerStackRecord, ALiveTitleKeepsItsTextUnlessTheRecordNamesOne) {
  StickerWorld w;
  const EntityId stack = w.stack(R"({"type": "sticker-stack", "text": "Ideas", "fontSize": 22})");
  const EntityId title = w.title(stack);
  // This record names neither text nor font, so the live title keeps both, in the same entity. A
  // font derived afresh from the shorter side of 176 would be 29.92, not 22.
  ASSERT_TRUE(w.stack_factory.set_on_entity(w.world, stack, parse(R"({"type": "sticker-stack", "width": 300})")));
  EXPECT_EQ(w.title(stack), title);
  EXPECT_EQ(title_text(w, stack), "Ideas");
  EXPECT_FLOAT_EQ(w.get<TextBoxContent>(title).fontSize, 22.0f);

  ASSERT_TRUE(w.stack_factory.set_on_entity(w.world, stack, parse(R"({"type": "sticker-stack", "text": "Plans"})")));
  EXPECT_EQ(title_text(w, stack), "Plans");

  // Editing is switched on directly, with text that no record holds yet. A record that arrives
  // meanwhile must not overwrite it, even though it names a text.
  w.world.get_mut<TextBoxContent>(title)->isEditing = true;
  w.world.get_mut<TextBoxContent>(title)->content = RichContent::from_plain("Typed");
  ASSERT_TRUE(w.stack_factory.set_on_entity(w.world, stack, parse(R"({"type": "sticker-stack", "text": "Remote"})")));
  EXPECT_EQ(title_text(w, stack), "Typed");
  // The box is read afresh: the edit's state in it ends.
  EXPECT_FALSE(w.get<TextBoxContent>(title).isEditing);
}

TEST(StickerStackRecord, ATitleKnownOnlyAsAChildIsFoundAgain) {
  StickerWorld w;
  const EntityId stack = w.stack();
  const EntityId title = w.title(stack);
  // An empty link takes the place of the filled one, while the title remains a child of the stack.
  w.world.put(stack, StickerStackVisualLink{});
  // Writing follows the link, so the record loses its blocks, whereas the two lookups below go by
  // the parent relation and still succeed.
  EXPECT_FALSE(w.stack_factory.to_value(w.world, stack)->contains("blocks"));
  EXPECT_EQ(find_stack_title_child(w.world, stack), title);
  EXPECT_EQ(w.stack_factory.linked_parent_for_child(w.world, title), stack);

  ASSERT_TRUE(w.stack_factory.set_on_entity(w.world, stack, parse(R"({"type": "sticker-stack"})")));
  // Reading again must link the existing title anew; a second one would leave two titles under one
  // stack.
  EXPECT_EQ(w.title(stack), title);
  EXPECT_TRUE(w.stack_factory.to_value(w.world, stack)->contains("blocks"));
}

TEST(StickerStackRecord, OnlyTheMarkedTitleLinksToItsStack) {
  StickerWorld w;
  const EntityId stack = w.stack();
  // This child has the right parent and a text box but not the title label, and that alone keeps
  // it from being linked.
  const EntityId other = w.world.spawn(Parent{stack}, TextBoxContent(10.0f));
  EXPECT_EQ(w.stack_factory.linked_parent_for_child(w.world, other), std::nullopt);
  EXPECT_EQ(w.stack_factory.linked_parent_for_child(w.world, w.title(stack)), stack);
  EXPECT_EQ(w.stack_factory.linked_parent_for_child(w.world, stack), std::nullopt);
}

TEST(StickerStackRecord, RemovalLeavesOnlyTheKindAndDespawnsTheChildren) {
  StickerWorld w;
  const EntityId stack = w.stack();
  const EntityId title = w.title(stack);
  // No frame runs in this test, so one layer is made directly, with a child of its own to show
  // that the removal reaches further than one level down.
  const EntityId back = upkeep::ensure_stack_visual_child(w.world, stack, 0);
  const EntityId grandchild = w.world.spawn(Parent{back});
  ASSERT_TRUE(w.stack_factory.remove_from_entity(w.world, stack));
  EXPECT_FALSE(w.world.contains(title));
  EXPECT_FALSE(w.world.contains(back));
  EXPECT_FALSE(w.world.contains(grandchild));
  // The entity itself stays alive with its kind, while the components that make it a stack, an
  // element and a placed object are gone.
  EXPECT_EQ(w.get<EntityType>(stack).kind, "sticker-stack");
  EXPECT_EQ(w.world.get<StickerStackMarker>(stack), nullptr);
  EXPECT_EQ(w.world.get<StickerStack>(stack), nullptr);
  EXPECT_EQ(w.world.get<StickerStackAnimation>(stack), nullptr);
  EXPECT_EQ(w.world.get<StickerStackVisualLink>(stack), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(stack), nullptr);
  EXPECT_EQ(w.world.get<BoundingBox>(stack), nullptr);
  EXPECT_EQ(w.world.get<NoRotation>(stack), nullptr);
  EXPECT_EQ(w.world.get<ZIndex>(stack), nullptr);
  EXPECT_EQ(w.world.get<Transform>(stack), nullptr);
  // The kind that is left is not enough to write a record: without the stack's data the result is
  // empty.
  EXPECT_EQ(w.stack_factory.to_value(w.world, stack), std::nullopt);
}

TEST(StickerStackRecord, AGoneEntityFailsWithTheFirstInsertsMessage) {
  StickerWorld w;
  // Spawning and despawning yields an id that was once valid, so the failure comes from inserting
  // and not from a made-up id.
  const EntityId gone = w.world.spawn_empty();
  ASSERT_TRUE(w.world.despawn(gone));
  const auto read = w.stack_factory.add_to_entity(w.world, gone, parse(R"({"type": "sticker-stack"})"));
  ASSERT_FALSE(read);
  // The message names the transform because it is the first component inserted; another order of
  // inserts would change this text.
  EXPECT_TRUE(read.error().text.starts_with("Failed to insert transform: ")) << read.error().text;
}

}  // namespace
}  // namespace varkel_plugin_sticker::factory
