// A card resized from its handles, its scale folded in when a corner resize ends, and its title
// edited in place through the title box.
#include <varkel_plugin_task_card/bounds.hpp>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_task_card/descriptor.hpp>
#include <varkel_plugin_task_card/size.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::bounds {
namespace {

using components::TaskCard;
using testing::CardWorld;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_plugin_text::components::TextBoxContent;

BoundingBox box(float w, float h) { return {{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}; }

// Font size 17 and padding 1.36 with a text height of 40.8 give the starting height: 40.8 + 2.72 +
// 23.8 = 67.32.
TEST(TaskCardBounds, HandlesWidenCollapseAndRestore) {
  CardWorld w;
  const TaskCardBoundsProvider provider(testing::test_clock());
  const EntityId card = w.card(R"({"title": "Two lines", "width": 340, "height": 67.32})");
  renderer::sync_title(w.world, card);
  testing::lay_out(w.world, card, 40.8f);
  EXPECT_TRUE(provider.uses_dimension_resize_axis(ResizeAxis::Width));
  EXPECT_TRUE(provider.uses_dimension_resize_axis(ResizeAxis::Height));
  EXPECT_FALSE(provider.uses_dimension_resize_axis(ResizeAxis::Both));

  struct Case {
    ResizeAxis axis;
    float width, height;
    float want_width, want_height;
    std::optional<float> collapsed;
  };
  // The cases share one card, so each starts from the state the last one left and their order
  // matters. Width stops at 231.2, and the height there still reflects font size 17, not 5% of the
  // new width. A height of 66.82, half a unit under the natural one, leaves the card open; 50
  // collapses it; 10 is raised to the floor of 43.52. Widening afterwards clears the collapse and
  // brings back 67.32.
  const Case cases[] = {
      {ResizeAxis::Width, 100.0f, 67.32f, 231.2f, 67.32f, std::nullopt},
      {ResizeAxis::Height, 231.2f, 66.82f, 231.2f, 67.32f, std::nullopt},
      {ResizeAxis::Height, 231.2f, 50.0f, 231.2f, 50.0f, 50.0f},
      {ResizeAxis::Height, 231.2f, 10.0f, 231.2f, 43.52f, 43.52f},
      {ResizeAxis::Width, 400.0f, 43.52f, 400.0f, 67.32f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.axis)) + " " + std::to_string(c.height));
    ASSERT_TRUE(provider.apply_dimension_resize_axis(box(c.width, c.height), c.axis, w.world, card));
    const TaskCard& data = w.get<TaskCard>(card);
    EXPECT_FLOAT_EQ(data.width, c.want_width);
    EXPECT_FLOAT_EQ(data.height, c.want_height);
    EXPECT_EQ(data.collapsedHeight.has_value(), c.collapsed.has_value());
    if (c.collapsed) {
      EXPECT_FLOAT_EQ(*data.collapsedHeight, *c.collapsed);
    }
    // The outline must follow the record within the same call, without a renderer update.
    EXPECT_FLOAT_EQ(w.get<BoundingBox>(card).max.y, c.want_height / 2.0f);
  }
  // An entity without a card is refused.
  EXPECT_FALSE(provider.apply_dimension_resize_axis(box(10, 10), ResizeAxis::Width, w.world, w.world.spawn_empty()));
}

TEST(TaskCardBounds, AnUnmeasuredTitleCollapsesAtTheNaturalHeight) {
  CardWorld w;
  const TaskCardBoundsProvider provider(testing::test_clock());
  const EntityId card = w.card(R"({"title": "t"})");
  // The requested 10 is below the floor of 2 × 8 + 2.4 × 17 = 56.8, so the height is raised to
  // that, yet the card still counts as collapsed.
  ASSERT_TRUE(provider.apply_dimension_resize_axis(box(340, 10), ResizeAxis::Height, w.world, card));
  // No layout: title height 0 and gap 8, so the least height is the natural one.
  EXPECT_FLOAT_EQ(w.get<TaskCard>(card).height, 17.0f + 16.0f + 23.8f);
  EXPECT_TRUE(w.get<TaskCard>(card).collapsedHeight);
}

TEST(TaskCardBounds, OnlyAResizeIsFoldedWhenTheGestureEnds) {
  CardWorld w;
  const TaskCardBoundsProvider provider(testing::test_clock());
  const EntityId card = w.card(R"({"title": "t", "width": 340, "height": 168})");
  w.world.get_mut<Transform>(card)->scale = {2.0f, 2.0f};
  // A move must leave the scale in place; only the resize below folds it in, turning width 340
  // into 680 and the automatic font size 17 into 34.
  provider.finish_transform(w.world, card, TransformGesture::MoveOrRotate);
  EXPECT_EQ(w.get<Transform>(card).scale.x, 2.0f);
  provider.finish_transform(w.world, card, TransformGesture::Resize);
  EXPECT_EQ(w.get<Transform>(card).scale, (varkel_core::Vec2{1.0f, 1.0f}));
  EXPECT_EQ(w.get<TaskCard>(card).width, 680.0f);
  EXPECT_EQ(w.get<TaskCard>(card).titleFontSize, 34.0f);
  EXPECT_EQ(provider.transform_snapshot_components(TransformGesture::MoveOrRotate), (ComponentTypes{"task-card"}));
  EXPECT_EQ(provider.inline_text()->commit_component(), "task-card");
}

TEST(TaskCardBounds, TheTitleIsEditedInPlaceAndBecomesTheCardsTitle) {
  CardWorld w;
  // Fonts are needed because the test checks a measured height after typing.
  w.with_fonts();
  const TaskCardBoundsProvider provider(testing::test_clock());
  const EntityId card = w.card(R"({"title": ""})");
  provider.inline_text()->enter_interactive(w.world, card, std::nullopt);
  ASSERT_TRUE(w.get<TextBoxContent>(card).isEditing);
  // No renderer update runs in this test, so the key handler itself has to copy the text to the
  // card and lay it out.
  for (const char* key : {"S", "h", "i", "p"}) {
    EXPECT_TRUE(provider.inline_text()->handle_key_input(w.world, card, KeyInput{key, "", false, false, false, false}));
  }
  EXPECT_EQ(w.get<TaskCard>(card).title, "Ship");
  // Above 1, the title counts as measured in height_step.
  EXPECT_GT(renderer::title_text_height(w.get<TextBoxContent>(card)), 1.0f);
  provider.inline_text()->exit_interactive(w.world, card);
  EXPECT_FALSE(w.get<TextBoxContent>(card).isEditing);
  EXPECT_EQ(w.get<TaskCard>(card).title, "Ship");
  // Once editing has ended, a key is not taken, so it can be handled elsewhere.
  EXPECT_FALSE(provider.inline_text()->handle_key_input(w.world, card, KeyInput{"x", "", false, false, false, false}));
}

TEST(TaskCardBounds, TheCardsProviderAnswersAheadOfItsTitleBoxes) {
  CardWorld w;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry registry;
  // A plain BoundsProvider, registered first for the text box, competes with the card's own
  // provider.
  const auto earlier = std::make_shared<const BoundsProvider>();
  registry.register_for_component<TextBoxContent>(earlier);
  TaskCardPluginDescriptor(testing::test_clock()).register_bounds(registry);
  const EntityId card = w.card(R"({"title": "t"})");
  // Gives the card a title box, so both registrations match the same entity.
  renderer::sync_title(w.world, card);
  // The cast gives null if the plain provider answered.
  EXPECT_NE(dynamic_cast<const TaskCardBoundsProvider*>(registry.provider_for(w.world, card)), nullptr);
}

}  // namespace
}  // namespace varkel_plugin_task_card::bounds
