// The colours, widths and initials of the chips, and the meta and tag rows a card's data gives.
#include <varkel_plugin_task_card/children.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_core/board_members.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>

#include "task_card_world.hpp"

namespace varkel_plugin_task_card::renderer {
namespace {

using components::TaskCard;
using testing::CardWorld;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_text::components::TextBoxContent;

// What parse_shape_color gives for a text it cannot read. The bad cases below compare against it
// exactly, so a change of the fallback colour has to be made here too.
constexpr ShapeColor kFallback{0.3f, 0.44f, 1.0f, 1.0f};
constexpr ShapeColor kDark{0.1f, 0.12f, 0.16f, 1.0f};
constexpr ShapeColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Outer blanks and repeated hashes are dropped, and either case of letter is read. Each
// two-character group is read as a number that may carry a plus sign, so "+F" gives 15. Eight
// digits are refused rather than read as a colour with alpha. The accented letter takes two bytes,
// so that text is six bytes long after the hash and passes a check of length alone; it must still
// end in the fallback.
TEST(TaskCardChips, ColourTextsReadAsThreeOrSixDigits) {
  const std::pair<const char*, ShapeColor> cases[] = {
      {"#0F0", {0.0f, 1.0f, 0.0f, 1.0f}},
      {"  ##00ff00 ", {0.0f, 1.0f, 0.0f, 1.0f}},
      {"#+F0000", {15.0f / 255.0f, 0.0f, 0.0f, 1.0f}},
      {"#00FF00FF", kFallback},
      {"green", kFallback},
      {"#0G0", kFallback},
      {"#\u00e90000", kFallback},
      {"", kFallback},
  };
  for (const auto& [text, colour] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_shape_color(text), colour);
  }
}

// The light side needs a luminance strictly above 0.6. For "#999999" every channel is 153 / 255 =
// 0.6, which sits on the limit and still gets white text.
TEST(TaskCardChips, TextIsDarkOnlyOnLightColours) {
  EXPECT_EQ(contrast_text_color("#FFFF00"), kDark);
  EXPECT_EQ(contrast_text_color("#4C6FFF"), kWhite);
  EXPECT_EQ(contrast_text_color("#999999"), kWhite);  // luminance exactly 0.6
}

TEST(TaskCardChips, WidthsCountScalarsAndInitialsTakeTwoWords) {
  // Four characters × 0.55 × 10 = 22. The Cyrillic word on the next line also has four letters but
  // eight bytes, so counting bytes would give 44.
  EXPECT_FLOAT_EQ(estimate_text_width("Done", 10.0f), 22.0f);
  EXPECT_FLOAT_EQ(estimate_text_width("\u0413\u043e\u0442\u043e", 10.0f), 22.0f);
  // Blanks before and between words are skipped, and a third word adds nothing.
  EXPECT_EQ(initials_of("  anna  maria smith "), "AM");
  EXPECT_EQ(initials_of("anna"), "A");
  // Upper-casing may lengthen a letter: the sharp s becomes "SS", so two words can give three
  // letters. The Cyrillic letter shows that case mapping is not limited to ASCII.
  EXPECT_EQ(initials_of("\u00df\u00e4 \u0451\u0436"), "SS\u0401");
  EXPECT_EQ(initials_of(""), "");
}

// The chip is measured from the estimated label width, not from a text layout, so no fonts are
// needed. With the default title size of 17, the label size is 0.55 × 17 = 9.35 and the label
// "Done" is taken as 4 × 0.55 × 9.35 = 20.57 wide. The label's box is drawn one z above the chip,
// 6 over 5, or the chip would cover it.
TEST(TaskCardChips, StatusChipIsSizedFromItsLabel) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "status": "s1", "statusLabel": "Done", "statusColor": "#22C55E"})");
  auto index = build_child_index(w.world);
  meta_row(w.world, index, card, w.get<TaskCard>(card), 5);
  const EntityId chip = *w.child(card, slot::kStatusChip);
  const Geometry& g = w.get<Geometry>(chip);
  // C = 9.35, CH = max(0.62 × 23.8, 14.025), CW = 20.57 + 10.285.
  EXPECT_FLOAT_EQ(g.a, 30.855f);
  EXPECT_FLOAT_EQ(g.b, 14.756f);
  EXPECT_EQ(w.get<Fill>(chip), Fill::solid(parse_shape_color("#22C55E")));
  EXPECT_EQ(w.get<Parent>(chip).entity, card);
  EXPECT_EQ(w.get<varkel_core::components::ZIndex>(chip).value, 5);
  const EntityId text = *w.child(card, slot::kStatusText);
  EXPECT_EQ(w.get<TextBoxContent>(text).content.to_plain_text(), "Done");
  EXPECT_EQ(w.get<varkel_core::components::ZIndex>(text).value, 6);
  EXPECT_FALSE(w.child(card, slot::kDateChip));

  // A cleared label removes the chip; the row keeps its height while "status" is there.
  w.world.get_mut<TaskCard>(card)->statusLabel.reset();
  // The same index is passed again: the row finds the chip of the first call through it, and so
  // can remove it.
  meta_row(w.world, index, card, w.get<TaskCard>(card), 5);
  EXPECT_FALSE(w.child(card, slot::kStatusChip));
  EXPECT_FALSE(w.child(card, slot::kStatusText));
  EXPECT_TRUE(card_has_chips(w.get<TaskCard>(card)));
}

// The date text and the calendar's parts stand and fall together. "2024-3-20" has a one-digit
// month and gives no date text, so the second call must clear every slot from the chip to the last
// ring. Both loops rely on these slot numbers being consecutive.
TEST(TaskCardChips, DateChipCarriesItsCalendarIcon) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "endDate": "2024-03-20"})");
  auto index = build_child_index(w.world);
  meta_row(w.world, index, card, w.get<TaskCard>(card), 0);
  EXPECT_EQ(w.get<TextBoxContent>(*w.child(card, slot::kDateText)).content.to_plain_text(), "20.03");
  for (std::uint8_t s = slot::kCalendarBody; s <= slot::kCalendarRingRight; ++s) EXPECT_TRUE(w.child(card, s)) << int(s);
  w.world.get_mut<TaskCard>(card)->endDate = "2024-3-20";
  meta_row(w.world, index, card, w.get<TaskCard>(card), 0);
  for (std::uint8_t s = slot::kDateChip; s <= slot::kCalendarRingRight; ++s) EXPECT_FALSE(w.child(card, s)) << int(s);
}

// The avatar has two forms that exclude each other: a circle with initials, or a picture. Each
// call of meta_row must remove the children of the form it leaves.
TEST(TaskCardChips, AvatarShowsThePictureOnceItsUrlIsKnown) {
  CardWorld w;
  const EntityId card = w.card(R"({"title": "t", "assignee": "u1", "assigneeName": " anna maria "})");
  auto index = build_child_index(w.world);
  meta_row(w.world, index, card, w.get<TaskCard>(card), 0);
  EXPECT_EQ(w.get<TextBoxContent>(*w.child(card, slot::kAvatarInitials)).content.to_plain_text(), "AM");
  EXPECT_TRUE(w.child(card, slot::kAvatarCircle));
  EXPECT_FALSE(w.child(card, slot::kAvatarPicture));

  // Members are looked up by the card's "assignee", here "u1". The card itself is unchanged; only
  // the resource decides which form is drawn.
  w.world.insert_resource(varkel_core::board_members::BoardMembers{{{"u1", "https://pics/u1.png"}}});
  meta_row(w.world, index, card, w.get<TaskCard>(card), 0);
  EXPECT_FALSE(w.child(card, slot::kAvatarCircle));
  EXPECT_FALSE(w.child(card, slot::kAvatarInitials));
  const ImageSource& picture = w.get<ImageSource>(*w.child(card, slot::kAvatarPicture));
  // D = max(0.62 × 23.8, 11.9), a round picture.
  EXPECT_EQ(picture.url, "https://pics/u1.png");
  EXPECT_FLOAT_EQ(picture.width, 14.756f);
  EXPECT_FLOAT_EQ(picture.corner_radius, 7.378f);
  // Measured from the card's centre: half the width of 340, less 11.9 of padding, less the radius
  // of 7.378, which puts the centre at 150.722.
  EXPECT_FLOAT_EQ(w.get<Transform>(*w.child(card, slot::kAvatarPicture)).position.x, 170.0f - 11.9f - 7.378f);

  // An empty url counts as no picture, so the initials return instead of an image without a
  // source.
  w.world.insert_resource(varkel_core::board_members::BoardMembers{{{"u1", ""}}});
  meta_row(w.world, index, card, w.get<TaskCard>(card), 0);
  EXPECT_TRUE(w.child(card, slot::kAvatarInitials));
  EXPECT_FALSE(w.child(card, slot::kAvatarPicture));
}

// Nine tags are offered to a card wide enough for all of them, so the limit of eight is what stops
// the row, not the width.
TEST(TaskCardChips, TagRowDrawsAtMostEightAndStopsWhereTheyNoLongerFit) {
  CardWorld w;
  std::string tags = "[";
  // Only the opening bracket and the items are built here; the closing bracket stands in the
  // card's format string below.
  for (int i = 0; i < 9; ++i) tags += fmt::format("{}{{\"id\": \"t{}\", \"label\": \"T{}\"}}", i ? "," : "", i, i);
  const EntityId card = w.card(fmt::format(R"({{"title": "t", "width": 2000, "height": 300, "titleFontSize": 17, "tags": {}]}})", tags));
  auto index = build_child_index(w.world);
  tag_row(w.world, index, card, w.get<TaskCard>(card), 0);
  // A tag takes two neighbouring slots, its chip and its label, hence the step of 2 and the 8 × 2
  // = 16 entries in the index.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(w.child(card, static_cast<std::uint8_t>(slot::kFirstTag + 2 * i))) << i;
  EXPECT_EQ(index.size(), 16u);

  // A narrow card: the first tag always, the rest only while they fit; the others go.
  w.world.get_mut<TaskCard>(card)->width = 30.0f;
  w.world.get_mut<TaskCard>(card)->tags[0].label = "A very long first tag";
  tag_row(w.world, index, card, w.get<TaskCard>(card), 0);
  EXPECT_TRUE(w.child(card, slot::kFirstTag));
  EXPECT_FALSE(w.child(card, slot::kFirstTag + 2));
  // Only the first tag's chip and label are left. The index must lose the entries of the removed
  // tags as well, or a later call would meet children that are gone.
  EXPECT_EQ(index.size(), 2u);
}

}  // namespace
}  // namespace varkel_plugin_task_card::renderer
