// A card's measures, its natural and collapsed height, the title box on the card, and a
// resize's scale folded into the card.
#include <varkel_plugin_task_card/size.hpp>

#include <limits>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_task_card/set_if_changed.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::renderer {
namespace {

using testing::CardWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::OwnerManagedTextBoxHeight;

// The height is the title's share plus twice the box padding, 1.4 font sizes of card padding and
// the two row heights. The first call gives 40.8 + 2.72 + 23.8 = 67.32.
TEST(TaskCardSize, NaturalHeightCountsTheTitleAtLeastOneFontSize) {
  EXPECT_FLOAT_EQ(natural_height(17.0f, 40.8f, 1.36f, 0.0f, 0.0f), 67.32f);
  // Without any text height the font size stands in for it: 17 + 2.72 + 23.8 = 43.52.
  EXPECT_FLOAT_EQ(natural_height(17.0f, 0.0f, 1.36f, 0.0f, 0.0f), 43.52f);
  // The title's share has a floor of 1 even when the font is smaller, while the card padding still
  // follows the real size: 1.4 × 0.6 = 0.84. The rows add 1.4 + 1.3 = 2.7.
  EXPECT_FLOAT_EQ(natural_height(0.6f, 0.0f, 1.0f, 1.4f, 1.3f), 1.0f + 2.0f + 0.84f + 2.7f);
}

// One of the three fields is enough for chips. The label, the colour and the assignee's name only
// describe a chip and bring none by themselves.
TEST(TaskCardSize, ChipsFollowOnlyStatusAssigneeAndDates) {
  CardWorld w;
  for (const auto& [record, chips] : {std::pair{R"({"status": "s"})", true}, std::pair{R"({"assignee": "u"})", true},
                                      std::pair{R"({"endDate": "x"})", true},
                                      std::pair{R"({"statusLabel": "Done", "assigneeName": "A", "statusColor": "#000"})", false}}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(card_has_chips(w.get<TaskCard>(w.card(record))), chips);
  }
}

TEST(TaskCardSize, TitleBoxFillsTheCardBetweenStripePaddingAndRows) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "Hi", "width": 340, "height": 168, "status": "s"})");
  sync_title(w.world, card);
  const auto& box = w.get<TextBoxContent>(card);
  EXPECT_NE(w.world.get<OwnerManagedTextBoxHeight>(card), nullptr);
  EXPECT_EQ(box.content.to_plain_text(), "Hi");
  // The 3.4 is taken from one side only and the padding of 1.4 × 17 = 23.8 from both together,
  // which leaves 312.8.
  EXPECT_FLOAT_EQ(box.width, 340.0f - 3.4f - 23.8f);
  // One 23.8 is the padding and the other the chip row that the status brings, so 120.4 is left.
  // Without chips the box would be taller.
  EXPECT_FLOAT_EQ(*box.height, 168.0f - 23.8f - 23.8f);
  // The offset is half of what one side alone loses, which keeps the box centred in the remaining
  // room: 3.4 / 2 across and 23.8 / 2 down the height.
  EXPECT_FLOAT_EQ(box.contentOffset.first, 1.7f);
  EXPECT_FLOAT_EQ(box.contentOffset.second, -11.9f);
  EXPECT_FLOAT_EQ(box.padding, 1.36f);
  EXPECT_EQ(box.fontSize, 17.0f);
  EXPECT_EQ(box.baseFontSize, 17.0f);
  EXPECT_TRUE(box.centered);

  // A second sync with nothing changed writes nothing; the box's text is never rewritten.
  w.world.get_mut<TextBoxContent>(card)->needsLayout = false;
  w.world.get_mut<TaskCard>(card)->title = "Other";
  // The count is taken after the edits above, so that only writes of the sync itself could change
  // it.
  const auto before = w.world.dirty.marks();
  sync_title(w.world, card);
  EXPECT_EQ(w.world.dirty.marks(), before);
  EXPECT_EQ(w.get<TextBoxContent>(card).content.to_plain_text(), "Hi");
  // Text flows from the box to the card here: the box holds what the user typed, so it replaces
  // the card's "Other".
  sync_title_into_card(w.world, card);
  EXPECT_EQ(w.get<TaskCard>(card).title, "Hi");
}

TEST(TaskCardSize, ACollapsedCardKeepsRoomForOneLineAndGrowsWhileEdited) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "Two lines", "collapsedHeight": 10})");
  sync_title(w.world, card);
  // lay_out needs the title box and adds twice its padding, so the stored content height is 40.8 +
  // 2.72 = 43.52.
  testing::lay_out(w.world, card, 40.8f);
  recompute_bounds(w.world, card);
  // max(10, 2 × 1.36 + 2.4 × 17).
  EXPECT_FLOAT_EQ(w.get<TaskCard>(card).height, 43.52f);
  const Geometry& g = w.get<Geometry>(card);
  EXPECT_EQ(g.kind, ShapeKind::RoundedRect);
  EXPECT_FLOAT_EQ(g.b, 43.52f);
  EXPECT_FLOAT_EQ(g.c, 0.08f * 43.52f);
  // The bounds are centred on the card's origin, so the top lies at half the height.
  EXPECT_FLOAT_EQ(w.get<BoundingBox>(card).max.y, 21.76f);
  // Editing lifts the collapse: the height becomes the natural one, 40.8 + 2.72 + 23.8 = 67.32, so
  // that all the text shows.
  w.world.get_mut<TextBoxContent>(card)->isEditing = true;
  recompute_bounds(w.world, card);
  EXPECT_FLOAT_EQ(w.get<TaskCard>(card).height, 67.32f);
}

TEST(TaskCardSize, BakeFoldsTheScaleOnceIntoSizeAndAutomaticFont) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "width": 340, "height": 168})");
  // An automatic size: 5 % of the width.
  w.world.get_mut<TaskCard>(card)->titleFontSize = 0.0f;
  w.world.get_mut<Transform>(card)->scale = {2.0f, 1.0f};
  // Clearing here drops the marks of the setup, so the change marks checked below come from the
  // bake.
  w.world.dirty.clear();
  bake_card_scale(w.world, card);
  const TaskCard& data = w.get<TaskCard>(card);
  EXPECT_EQ(data.width, 680.0f);
  EXPECT_EQ(data.height, 168.0f);
  // The automatic 17 of the old width, made explicit and scaled by the mean 1.5 once.
  EXPECT_FLOAT_EQ(data.titleFontSize, 25.5f);
  EXPECT_EQ(w.get<Transform>(card).scale, (varkel_core::Vec2{1.0f, 1.0f}));
  // The bake brings the geometry up to date itself, without a call to recompute_bounds; the corner
  // radius is 8 % of the new height.
  EXPECT_EQ(w.get<Geometry>(card), Geometry::sized(ShapeKind::RoundedRect, 680.0f, 168.0f, 0.08f * 168.0f));
  EXPECT_TRUE(w.world.dirty.is_component_changed<TaskCard>(card));
  EXPECT_TRUE(w.world.dirty.is_component_changed<Transform>(card));

  // A collapsed height follows the vertical scale; a mirror is dropped.
  const EntityId collapsed = w.card(R"({"title": "t", "collapsedHeight": 50, "titleFontSize": 20})");
  // The font takes the mean of the scale's magnitudes, (1 + 2) / 2 = 1.5, hence 20 becomes 30. A
  // signed mean of 0.5 would shrink it to 10.
  w.world.get_mut<Transform>(collapsed)->scale = {-1.0f, 2.0f};
  bake_card_scale(w.world, collapsed);
  EXPECT_EQ(w.get<TaskCard>(collapsed).collapsedHeight, 100.0f);
  EXPECT_EQ(w.get<TaskCard>(collapsed).titleFontSize, 30.0f);
  EXPECT_EQ(w.get<TaskCard>(collapsed).width, 340.0f);

  // A scale this close to 1 is left alone.
  w.world.get_mut<Transform>(card)->scale = {1.0f, 1.0005f};
  const auto before = w.world.dirty.marks();
  bake_card_scale(w.world, card);
  EXPECT_EQ(w.world.dirty.marks(), before);
  EXPECT_EQ(w.get<Transform>(card).scale.y, 1.0005f);
}

TEST(TaskCardSize, SetIfChangedWritesOnlyADifferentValue) {
  CardWorld w;
  const EntityId e = w.world.spawn_empty();
  // The entity starts empty, so these first calls add the components.
  set_if_changed(w.world, e, Geometry::circle(3.0f));
  set_if_changed(w.world, e, Fill::solid({1.0f, 0.0f, 0.0f, 1.0f}));
  set_if_changed(w.world, e, varkel_core::components::ZIndex{4, 0});
  // A layer given as 0 reads back as the normal layer, which is why ZIndex{4} further down counts
  // as equal.
  EXPECT_EQ(w.get<varkel_core::components::ZIndex>(e).layer, varkel_core::components::z_index::kNormalLayer);
  const auto before = w.world.dirty.marks();
  // A circle compares only its radius; a solid fill only its colour.
  set_if_changed(w.world, e, Geometry{ShapeKind::Circle, 3.0f, 9.0f, 9.0f});
  Fill same = Fill::solid({1.0f, 0.0f, 0.0f, 1.0f});
  same.angle = 2.0f;
  set_if_changed(w.world, e, same);
  set_if_changed(w.world, e, varkel_core::components::ZIndex{4});
  EXPECT_EQ(w.world.dirty.marks(), before);
  // NaN equals nothing, not even itself, so the second identical call writes again and the count
  // rises by two.
  set_if_changed(w.world, e, Geometry::circle(std::numeric_limits<float>::quiet_NaN()));
  set_if_changed(w.world, e, Geometry::circle(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(w.world.dirty.marks(), before + 2);
}

}  // namespace
}  // namespace varkel_plugin_task_card::renderer
