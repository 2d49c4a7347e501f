// The "sticker" record: what the reader makes of every key, in which order it inserts, what
// the writer folds back, the external update and the removal.
#include <varkel_plugin_sticker/factory.hpp>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::factory {
namespace {

using namespace components;
using testing::parse;
using testing::StickerWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::Connectable;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::ui_event::EntityOwner;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;

// With no other key, the reader falls back to its default for each value, and the writer then
// spells those defaults out.
TEST(StickerRecord, TypeAloneGivesTheDefaultNoteAndWritesItBack) {
  StickerWorld w;
  const EntityId note = w.note();
  EXPECT_EQ(w.get<Transform>(note).position, (varkel_core::Vec2{0.0f, 0.0f}));
  EXPECT_EQ(w.get<Geometry>(note), Geometry::sized(ShapeKind::Rect, 160.0f, 180.0f));
  // The position is the note's centre, so the box reaches half of 160 and half of 180 to either
  // side of it.
  EXPECT_EQ(w.get<BoundingBox>(note), (BoundingBox{{-80.0f, -90.0f}, {80.0f, 90.0f}}));
  EXPECT_EQ(w.get<ZIndex>(note), (ZIndex{1, varkel_core::components::z_index::kNormalLayer}));
  EXPECT_EQ(w.get<Fill>(note), Fill::solid(colors::kDefaultStickerColor));
  EXPECT_EQ(w.get<Shadow>(note), (Shadow{{0.0f, 0.0f, 0.0f, 0.15f}, -4.0f, 2.0f, 24.0f, 0.8f, 1.3f}));
  const auto& box = w.get<TextBoxContent>(note);
  // Padding 11.2 = 0.07 × 160 on every side.
  EXPECT_FLOAT_EQ(box.width, 137.6f);
  // 180 - 2 × 11.2. The inset comes from the width on this side as well.
  EXPECT_FLOAT_EQ(*box.height, 157.6f);
  EXPECT_FLOAT_EQ(box.fontSize, 16.0f);
  EXPECT_FLOAT_EQ(box.baseFontSize, 110.32f);  // an empty note: 0.7 × the inner height
  // The inset is already taken out of the box's width and height; padding here would count it
  // twice.
  EXPECT_EQ(box.padding, 0.0f);
  EXPECT_EQ(box.fontId, "roboto");
  EXPECT_EQ(box.minFontSize, 1.0f);
  EXPECT_EQ(box.maxFontSize, 4000.0f);
  EXPECT_TRUE(box.centered);
  EXPECT_TRUE(box.narrowWrap);
  EXPECT_TRUE(box.needsLayout);
  EXPECT_EQ(box.alignment, TextAlignment::Center);
  EXPECT_EQ(box.verticalAlign, VerticalAlign::Center);
  // These components need only be present, so the list holds the result of each null check rather
  // than a value.
  for (const bool present : {w.world.get<StickerMarker>(note) != nullptr, w.world.get<NoRotation>(note) != nullptr,
                             w.world.get<Connectable>(note) != nullptr, w.world.get<SkipTextScaleBake>(note) != nullptr,
                             w.world.get<ElementMarker>(note) != nullptr, w.world.get<TextBoxLinks>(note) != nullptr,
                             w.world.get<StickerAuthorLink>(note) != nullptr,
                             w.world.get<StickerReactionLink>(note) != nullptr}) {
    EXPECT_TRUE(present);
  }
  EXPECT_EQ(w.get<EntityType>(note).kind, "sticker");
  // An owner comes from "authorUserId", which this record lacks.
  EXPECT_EQ(w.world.get<EntityOwner>(note), nullptr);

  // The whole record is compared, so an extra key fails too: no author, reactions or fill type is
  // written for a plain note. The padding of 0 is harmless when read back, since a value not above
  // 0.1 gives the default inset again.
  EXPECT_EQ(w.factory.to_value(w.world, note), parse(R"({"type": "sticker", "x": 0.0, "y": 0.0, "width": 160.0,
      "height": 180.0, "color": "#FFF7AD", "fontSize": 16.0, "padding": 0, "textColor": "#191919",
      "alignment": "center", "verticalAlign": "middle", "zIndex": 1,
      "blocks": [{"type": "paragraph", "spans": [{"text": ""}]}]})"));
}

// The note's fill keeps its alpha through a write: a translucent note stays translucent for
// every peer that reads it back.
TEST(StickerRecord, ColoursAsReadAndWrittenBack) {
  struct Case {
    // Raw JSON text, spliced into the record as it stands. String values therefore bring their own
    // quotes, and a case can also be a number or an object.
    const char* color;
    ShapeColor read;
    const char* written;
  };
  // Eight digits after "#" are read with alpha last, while the eight without "#" keep only their
  // last six. An object fills its missing channels from the default colour. Writing truncates: 0.5
  // × 255 = 127.5 becomes 7F, and 0.682 × 255 = 173.9 becomes AD, where rounding would give AE. A
  // number or an unreadable string yields the default colour.
  const Case cases[] = {
      {R"("#FFF7AE")", ShapeColor::from_rgb_hex(0xFFF7AE), "#FFF7AE"},
      {R"("#FFF7AE44")", ShapeColor::from_rgba_hex(0xFFF7AE44), "#FFF7AE44"},
      {R"("00FFFFFF")", ShapeColor::from_rgb_hex(0xFFFFFF), "#FFFFFF"},
      {R"("##+abc")", ShapeColor::from_rgb_hex(0xABC), "#000ABC"},
      {R"({"g": 0.5})", ShapeColor{1.0f, 0.5f, 0.682f, 1.0f}, "#FF7FAD"},
      {"5", colors::kDefaultStickerColor, "#FFF7AD"},
      {R"("not a colour")", colors::kDefaultStickerColor, "#FFF7AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    StickerWorld w;
    const EntityId note = w.note(std::string(R"({"type": "sticker", "color": )") + c.color + "}");
    EXPECT_EQ(w.get<Fill>(note), Fill::solid(c.read));
    EXPECT_EQ((*w.factory.to_value(w.world, note))["color"], c.written);
  }
  // Pins the helper that the cases above rely on: the lowest byte is the alpha, 68 / 255 or about
  // 0.27.
  EXPECT_FLOAT_EQ(ShapeColor::from_rgba_hex(0xFFF7AE44).a, 0x44 / 255.0f);
}

TEST(StickerRecord, TextColourTakesTheLowSixDigitsAndIsOpaque) {
  StickerWorld w;
  const auto colour = w.get<TextBoxContent>(w.note(R"({"type": "sticker", "textColor": "#11223344"})")).color;
  // The leading 11 is dropped and 44 becomes blue. The same eight digits as a note's "color" would
  // instead make 44 the alpha.
  EXPECT_EQ(colour, (varkel_plugin_text::text_box::Rgba{0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f, 1.0f}));
  for (const char* bad : {R"(12)", R"("#xyz")", R"("")"}) {
    const auto fallback = w.get<TextBoxContent>(w.note(std::string(R"({"type": "sticker", "textColor": )") + bad + "}"));
    EXPECT_EQ(fallback.color, colors::kDefaultTextColor) << bad;
  }
}

TEST(StickerRecord, PaddingZAndAlignment) {
  struct Case {
    const char* keys;
    // What is left of the default width of 160 once the padding is taken off both sides.
    float inner_width;
    std::int32_t z;
  };
  // A padding of 0.2 leaves 160 - 0.4 = 159.6, and one given as a string counts as none. A
  // fractional z is cut towards zero, so -2.5 gives -2, and 1e12 stops at the largest 32-bit
  // integer. "z" is read only when "zIndex" is absent: an unusable "zIndex" still hides it and
  // leaves the default of 1.
  const Case cases[] = {
      {R"("padding": 0.1)", 137.6f, 1},   // not above 0.1: the default
      {R"("padding": 0.2)", 159.6f, 1},
      {R"("padding": "30")", 137.6f, 1},
      {R"("zIndex": 3.9)", 137.6f, 3},
      {R"("zIndex": -2.5)", 137.6f, -2},
      {R"("zIndex": 1e12)", 137.6f, 2147483647},
      {R"("zIndex": "5", "z": 7)", 137.6f, 1},
      {R"("z": 7)", 137.6f, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StickerWorld w;
    const EntityId note = w.note(std::string(R"({"type": "sticker", )") + c.keys + "}");
    EXPECT_FLOAT_EQ(w.get<TextBoxContent>(note).width, c.inner_width);
    EXPECT_EQ(w.get<ZIndex>(note).value, c.z);
  }
  StickerWorld w;
  const EntityId note = w.note(R"({"type": "sticker", "alignment": "Left", "verticalAlign": "bottom"})");
  // Alignment names are matched with their case, so "Left" falls back to the centre. The vertical
  // key beside it is read on its own.
  EXPECT_EQ(w.get<TextBoxContent>(note).alignment, TextAlignment::Center);
  EXPECT_EQ(w.get<TextBoxContent>(note).verticalAlign, VerticalAlign::Bottom);
}

// A "fillType" of no known gradient is a solid fill rather than a note left without one.
TEST(StickerRecord, FillTypes) {
  StickerWorld w;
  EXPECT_EQ(w.get<Fill>(w.note(R"({"type": "sticker", "color": "#102030", "fillType": "conic"})")),
            Fill::solid(ShapeColor::from_rgb_hex(0x102030)));
  const EntityId linear = w.note(R"({"type": "sticker", "color": "#102030", "fillType": "linear"})");
  // A gradient without an end colour ends in the default note colour, and its angle is 0.
  EXPECT_EQ(w.get<Fill>(linear), (Fill{ShapeColor::from_rgb_hex(0x102030), colors::kDefaultStickerColor, 0.0f,
                                       GradientKind::Linear}));
  const EntityId radial =
      w.note(R"({"type": "sticker", "fillType": "radial", "fillColorEnd": "#FFFFFF80", "fillAngle": 1.5})");
  const auto written = *w.factory.to_value(w.world, radial);
  // The kind, the end colour with its alpha and the angle must all survive the write, or a
  // gradient note would change when it is read again.
  EXPECT_EQ(written["fillType"], "radial");
  EXPECT_EQ(written["fillColorEnd"], "#FFFFFF80");
  EXPECT_EQ(written["fillAngle"], 1.5);
}

TEST(StickerRecord, AuthorAndReactions) {
  StickerWorld w;
  const EntityId note = w.note(R"({"type": "sticker", "authorUserId": " u1 ", "authorDisplayName": "  Ada  ",
      "reactions": [{"emoji": "👍", "userId": "u2"}, {"emoji": "", "userId": "u3"}, {"userId": "u4"},
                    {"emoji": "🎉", "userId": "u5", "displayName": "Bo"}]})");
  // The user id is kept byte for byte, spaces included, and the owner below gets the same string.
  // Only the display name is trimmed.
  EXPECT_EQ(w.get<StickerAuthor>(note), (StickerAuthor{" u1 ", "Ada"}));
  EXPECT_EQ(w.get<EntityOwner>(note).user_id, " u1 ");
  // Entries with an empty or missing emoji are dropped, and the rest keep their order. Without a
  // display name the user id stands in, so u2 is written back with a name that the record never
  // had.
  EXPECT_EQ(w.get<StickerReactions>(note).entries,
            (std::vector<ReactionEntry>{{"👍", "u2", "u2"}, {"🎉", "u5", "Bo"}}));
  const auto written = *w.factory.to_value(w.world, note);
  EXPECT_EQ(written["authorUserId"], " u1 ");
  EXPECT_EQ(written["authorDisplayName"], "Ada");
  EXPECT_EQ(written["reactions"], parse(R"([{"emoji": "👍", "userId": "u2", "displayName": "u2"},
                                            {"emoji": "🎉", "userId": "u5", "displayName": "Bo"}])"));
}

TEST(StickerRecord, AtlasPreloadAddsWhatIsMissing) {
  StickerWorld w;
  (void)w.note();
  // A note without a "reactions" key asks for the icons alone.
  EXPECT_EQ(w.world.resource<varkel_plugin_svg::AtlasPreloadRequest>()->urls,
            (std::vector<std::string>{std::string(kIconsAtlas)}));
  // Reactions that are all dropped still ask for the emoji atlas.
  const EntityId note = w.note(R"({"type": "sticker", "reactions": [{"userId": "u1"}]})");
  EXPECT_TRUE(w.get<StickerReactions>(note).entries.empty());
  (void)w.note(R"({"type": "sticker", "reactions": [{"emoji": "👍"}]})");
  // Two notes have now asked for the emoji atlas, and all three for the icons, yet each url is
  // listed once.
  EXPECT_EQ(w.world.resource<varkel_plugin_svg::AtlasPreloadRequest>()->urls,
            (std::vector<std::string>{std::string(kIconsAtlas), std::string(kEmojiAtlas)}));
}

TEST(StickerRecord, RereadingALiveNoteKeepsItsPlaceFitAndEdit) {
  StickerWorld w;
  const EntityId note = w.note(R"({"type": "sticker", "x": 10, "y": 20, "text": "hello"})");
  auto* box = w.world.get_mut<TextBoxContent>(note);
  // From here to the selection, state that belongs to the live note and not to its record: the
  // fitted font size, the space reserved at the bottom and an edit in progress. The reread below
  // must leave it alone.
  box->baseFontSize = 33.0f;
  box->reservedBottom = 12.0f;
  box->isEditing = true;
  box->selection.focus.index = box->selection.anchor.index = 3;
  ASSERT_TRUE(w.factory.set_on_entity(w.world, note,
                                      parse(R"({"type": "sticker", "x": 99, "y": 99, "fontSize": 40, "text": "hello you",
                                                "width": 200})")));
  // The record says 99, 99. The place of a live note wins over it.
  EXPECT_EQ(w.get<Transform>(note).position, (varkel_core::Vec2{10.0f, 20.0f}));
  const auto& reread = w.get<TextBoxContent>(note);
  EXPECT_EQ(reread.content.to_plain_text(), "hello you");
  // The record's 40 is passed over as well; the note keeps the size it had.
  EXPECT_EQ(reread.fontSize, 16.0f);
  EXPECT_EQ(reread.baseFontSize, 33.0f);
  EXPECT_EQ(reread.reservedBottom, 12.0f);
  EXPECT_TRUE(reread.isEditing);
  EXPECT_EQ(reread.selection.focus.index, 3u);
  // The inset is 0.07 × the shorter side. At 200 × 180 that is the height, so 12.6 a side and
  // 174.8 for the text.
  EXPECT_FLOAT_EQ(reread.width, 200.0f - 2 * 12.6f);
  EXPECT_TRUE(w.changed<TextBoxContent>(note));
}

TEST(StickerRecord, AMissingEntityFailsWithTheTransformMessage) {
  StickerWorld w;
  const EntityId gone = w.world.spawn_empty();
  // Leaves an id that was valid once and now names nothing, so the first insert has to fail.
  ASSERT_TRUE(w.world.despawn(gone));
  const auto read = w.factory.add_to_entity(w.world, gone, parse(R"({"type": "sticker"})"));
  ASSERT_FALSE(read);
  // The prefix also pins the order: the transform is inserted before the other components, so its
  // failure is the one reported.
  EXPECT_TRUE(read.error().text.starts_with("Failed to insert transform: ")) << read.error().text;
}

TEST(StickerRecord, ExternalUpdateAndRemoval) {
  StickerWorld w;
  const EntityId note = w.note(R"({"type": "sticker", "authorUserId": "u1"})");
  const EntityId badge = w.world.spawn_empty();
  // The icon is tied to the badge by its Parent alone and is not in the note's link, so it shows
  // whether despawning a badge takes its children along.
  const EntityId badge_icon = w.world.spawn(varkel_core::components::Parent{badge});
  const EntityId trigger = w.world.spawn_empty();
  auto* link = w.world.get_mut<StickerReactionLink>(note);
  link->badges = {{"👍", badge}};
  link->trigger_button = trigger;
  link->reaction_text_reserve = 5.0f;

  w.factory.on_external_update(w.world, note);  // the text was never laid out: it is not current
  EXPECT_FALSE(w.world.contains(badge));
  EXPECT_FALSE(w.world.contains(badge_icon));
  EXPECT_FALSE(w.world.contains(trigger));
  EXPECT_TRUE(w.get<StickerReactionLink>(note).badges.empty());
  // The update clears the badges and the trigger but leaves the space reserved for them.
  EXPECT_EQ(w.get<StickerReactionLink>(note).reaction_text_reserve, 5.0f);
  // Marking the note as changed matters because nothing has moved: a later pass needs some sign
  // that the badges must be built again.
  EXPECT_TRUE(w.changed<StickerMarker>(note));
  EXPECT_TRUE(w.get<TextBoxContent>(note).needsLayout);

  ASSERT_TRUE(w.factory.remove_from_entity(w.world, note));
  // Removal is not a full wipe. The author and its link, the owner, the entity type and two of the
  // markers stay on the entity.
  EXPECT_NE(w.world.get<StickerAuthor>(note), nullptr);
  EXPECT_NE(w.world.get<StickerAuthorLink>(note), nullptr);
  EXPECT_NE(w.world.get<EntityOwner>(note), nullptr);
  EXPECT_NE(w.world.get<Connectable>(note), nullptr);
  EXPECT_NE(w.world.get<EntityType>(note), nullptr);
  EXPECT_NE(w.world.get<SkipTextScaleBake>(note), nullptr);
  // What goes includes the reaction link, so its badges and trigger could no longer be found
  // through the note. Here the external update above has already despawned them.
  for (const bool gone : {w.world.get<StickerReactionLink>(note) == nullptr, w.world.get<StickerReactions>(note) == nullptr,
                          w.world.get<StickerMarker>(note) == nullptr, w.world.get<ElementMarker>(note) == nullptr,
                          w.world.get<Geometry>(note) == nullptr, w.world.get<Fill>(note) == nullptr,
                          w.world.get<Shadow>(note) == nullptr, w.world.get<TextBoxContent>(note) == nullptr,
                          w.world.get<TextBoxLinks>(note) == nullptr, w.world.get<BoundingBox>(note) == nullptr,
                          w.world.get<NoRotation>(note) == nullptr, w.world.get<ZIndex>(note) == nullptr,
                          w.world.get<Transform>(note) == nullptr}) {
    EXPECT_TRUE(gone);
  }
  // The entity still exists, but without the removed components it has no record, and the writer
  // returns nothing instead of a partial one.
  EXPECT_EQ(w.factory.to_value(w.world, note), std::nullopt);
}

TEST(StickerRecord, PasteOffsetMovesThePlace) {
  const StickerFactory factory;
  Json record = parse(R"({"type": "sticker", "x": 1.5, "y": "2", "position": [1, "a"]})");
  // The offset is added to numbers only: 1.5 becomes 11.5 and the first entry of "position"
  // becomes 11, while the strings "2" and "a" stay as they are. It works on the record alone, so
  // no world is needed.
  factory.apply_paste_offset(record, 10.0f, 20.0f);
  EXPECT_EQ(record, parse(R"({"type": "sticker", "x": 11.5, "y": "2", "position": [11.0, "a"]})"));
}

}  // namespace
}  // namespace varkel_plugin_sticker::factory
