// The reaction model and the geometry of what is drawn for reactions.
#include <varkel_plugin_sticker/reaction.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_core/systems/z_order.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include <fmt/format.h>
#include <varkel_core/click_action.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::reaction {
namespace {

using components::ReactionEntry;
using varkel_base::json::Json;
using components::StickerReactionLink;
using components::StickerReactions;
using varkel_core::components::ZIndex;

TEST(Reactions, ToggleCountsAndWhoReacted) {
  StickerReactions reactions;
  reactions.toggle_with_name("e1", "u1", "X");
  EXPECT_EQ(reactions.entries, (std::vector<ReactionEntry>{{"e1", "u1", "X"}}));
  reactions.toggle_with_name("e1", "u2", "Y");
  reactions.toggle_with_name("e1", "u1", "another name");
  EXPECT_EQ(reactions.entries, (std::vector<ReactionEntry>{{"e1", "u2", "Y"}}));
  reactions.toggle_with_name("e2", "u2", "Y");
  EXPECT_EQ(reactions.entries.size(), 2u);

  const StickerReactions three{{{"e1", "u1", ""}, {"e2", "u2", ""}, {"e1", "u3", ""}}};
  EXPECT_EQ(three.counts(), (Counts{{"e1", 2}, {"e2", 1}}));

  testing::StickerWorld w;
  const EntityId note = w.note();
  ASSERT_TRUE(w.world.insert(note, StickerReactions{{{"e1", "u1", ""}, {"e2", "u9", "Z"}, {"e1", "u2", "Y"}}}));
  EXPECT_EQ(users_for_emoji(w.world, note, "e1"), (std::vector<std::string>{"u1", "Y"}));
  EXPECT_TRUE(users_for_emoji(w.world, w.world.spawn_empty(), "e1").empty());
}

TEST(Reactions, ZoomFromTheCameraOrTheHover) {
  varkel_core::world::VoskWorld world;
  EXPECT_EQ(current_zoom(world), 1.0f);
  world.insert_resource(varkel_core::hovered::HoveredEntity{std::nullopt, {}, 3.0f});
  EXPECT_EQ(current_zoom(world), 3.0f);
  world.insert_resource(varkel_core::components::runtime_resources::CameraZoom{0.001f});
  EXPECT_EQ(current_zoom(world), 0.01f);
}

TEST(Reactions, ACompactNoteAtZoomOne) {
  const Counts counts{{"👍", 3}};
  ASSERT_TRUE(is_compact(160, 180, 1));
  const float s = ui_scale_for_row(counts, true, 160, 180, 1);
  EXPECT_FLOAT_EQ(s, 0.8f);
  const auto badges = layout_badges(counts, true, 160, 180, 1, s);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_FLOAT_EQ(badges[0].x, -59.2f);
  EXPECT_FLOAT_EQ(badges[0].y, 98.0f);
  EXPECT_FLOAT_EQ(badges[0].width, 32.0f);
  EXPECT_FLOAT_EQ(badges[0].height, 32.0f);
  const auto trigger = trigger_position_after_badges(badges, 160, 180, 1, s);
  EXPECT_FLOAT_EQ(trigger[0], -20.8f);
  EXPECT_FLOAT_EQ(trigger[1], 98.0f);
  // Compact: the emoji alone, centred.
  const auto content = badge_content_layout("3", true, kIconSize * 0.8f, kCountFontSize * 0.8f, 1, s);
  EXPECT_EQ(content.icon_x, 0.0f);
  EXPECT_EQ(content.text_x, 0.0f);
  // Without badges the trigger stands where a first badge would.
  const auto alone = trigger_position_after_badges({}, 160, 180, 1, s);
  EXPECT_FLOAT_EQ(alone[0], -59.2f);
  EXPECT_FLOAT_EQ(alone[1], 98.0f);
}

TEST(Reactions, RowsAtOtherZoomsAndSizes) {
  EXPECT_FALSE(is_compact(160, 180, 2));
  EXPECT_EQ(badge_width(3, false), 62.0f);
  EXPECT_EQ(badge_width(12, false), 70.0f);
  const float s = ui_scale_for_row({{"a", 3}}, false, 160, 180, 2);
  EXPECT_FLOAT_EQ(s, 0.8f);  // u = 0.4
  const auto badges = layout_badges({{"a", 3}, {"b", 12}}, false, 160, 180, 2, s);
  EXPECT_FLOAT_EQ(badges[0].width, 62 * 0.4f);
  EXPECT_FLOAT_EQ(badges[1].width, 70 * 0.4f);
  // A note 10 wide: nothing fits.
  EXPECT_EQ(ui_scale_for_row({{"a", 1}}, true, 10, 180, 1), 0.0f);
  // 9 growing to 10 widens the badge and moves the later one.
  const auto nine = layout_badges({{"a", 9}, {"b", 1}}, false, 160, 180, 2, s);
  const auto ten = layout_badges({{"a", 10}, {"b", 1}}, false, 160, 180, 2, s);
  EXPECT_FLOAT_EQ(ten[0].width, 70 * 0.4f);
  EXPECT_FLOAT_EQ(nine[0].width, 62 * 0.4f);
  EXPECT_NEAR(ten[1].x - nine[1].x, 8 * 0.4f, 1e-4f);
  // A full row: the trigger opens a new one, 8u + 20u below the last badge's bottom edge.
  const std::vector<BadgeLayout> full{{30, 98, 40, 32}};
  const auto trigger = trigger_position_after_badges(full, 100, 180, 1, 0.8f);
  EXPECT_FLOAT_EQ(trigger[0], -50 + 4.8f + 16);
  EXPECT_FLOAT_EQ(trigger[1], 98 + 16 + 28 * 0.8f);
}

TEST(Reactions, ZOrderAndTextReserve) {
  testing::StickerWorld w;
  const EntityId note = w.note(R"({"type": "sticker", "zIndex": 5})");
  const EntityId badge = w.world.spawn_empty();
  const EntityId trigger = w.world.spawn_empty();
  w.world.get_mut<StickerReactionLink>(note)->badges = {{"a", badge}};
  w.world.get_mut<StickerReactionLink>(note)->trigger_button = trigger;
  sync_reaction_z(w.world, note, true);
  // The layer pass derives layers from the markers: the raised ones stay above the board.
  varkel_core::systems::z_order::ZOrderSystem().rebuild(w.world);
  EXPECT_EQ(*w.world.get<ZIndex>(badge), (ZIndex{10005, 2}));
  EXPECT_EQ(*w.world.get<ZIndex>(trigger), (ZIndex{10005, 2}));
  sync_reaction_z(w.world, note, false);
  varkel_core::systems::z_order::ZOrderSystem().rebuild(w.world);
  EXPECT_EQ(*w.world.get<ZIndex>(badge), (ZIndex{7, 1}));
  EXPECT_EQ(w.world.get<varkel_core::components::OverlayLayer>(trigger), nullptr);
  w.world.dirty.clear();
  sync_reaction_z(w.world, note, false);
  EXPECT_TRUE(w.world.dirty.is_empty());

  using varkel_plugin_text::components::TextBoxContent;
  for (const auto& [author, reserved] : {std::pair{24.0f, 24.0f}, std::pair{-3.0f, 0.0f}}) {
    w.world.get_mut<StickerReactionLink>(note)->author_text_reserve = author;
    w.world.get_mut<StickerReactionLink>(note)->reaction_text_reserve = 50;
    sync_reaction_text_reserve(w.world, note);
    EXPECT_EQ(w.world.get<TextBoxContent>(note)->reservedBottom, reserved);
    EXPECT_EQ(w.world.get<StickerReactionLink>(note)->reaction_text_reserve, 0.0f);
  }
}

}  // namespace
}  // namespace varkel_plugin_sticker::reaction

namespace varkel_plugin_sticker::reaction {
namespace {

using varkel_core::click_action::ClickAction;
using varkel_plugin_text_element::components::TextContent;

struct Badges : testing::StickerWorld {
  EntityId reacted(std::string_view reactions) {
    return note(fmt::format(R"({{"type": "sticker", "x": 0, "y": 0, "reactions": {}}})", reactions));
  }
  const std::vector<std::pair<std::string, EntityId>>& badges(EntityId note) const {
    return world.get<StickerReactionLink>(note)->badges;
  }
  Json click(EntityId badge) const { return *world.get<ClickAction>(badge)->event.payload; }
  std::string count_text(EntityId badge) {
    std::string text;
    world.each<varkel_core::components::Parent, TextContent>(
        [&](EntityId, const varkel_core::components::Parent& parent, const TextContent& run) {
          if (parent.entity == badge) text = run.text;
        });
    return text;
  }
  void pass(float zoom = 2) { sync_all_persistent_badges(world, nullptr, zoom); }
};

TEST(ReactionBadges, OneBadgePerEmojiWithItsCountAndWhoReacted) {
  Badges b;
  const EntityId note = b.reacted(R"([{"emoji": "a", "userId": "u1", "displayName": "Ann"},
                                      {"emoji": "b", "userId": "u2"}, {"emoji": "a", "userId": "u3"}])");
  b.pass();
  ASSERT_EQ(b.badges(note).size(), 2u);
  const EntityId a = b.badges(note)[0].second;
  EXPECT_EQ(b.count_text(a), "2");
  EXPECT_EQ(b.click(a)["users"], (Json{"Ann", "u3"}));
  EXPECT_EQ(b.click(a)["emoji"], "a");
  // Nothing moved: the next pass leaves the badges alone.
  b.world.dirty.clear();
  b.pass();
  EXPECT_TRUE(b.world.dirty.is_empty());
  // Removing b's only entry despawns its badge with its children; a keeps its entity.
  const EntityId gone = b.badges(note)[1].second;
  b.world.get_mut<StickerReactions>(note)->toggle_with_name("b", "u2", "");
  b.pass();
  EXPECT_FALSE(b.world.contains(gone));
  EXPECT_EQ(b.badges(note), (std::vector<std::pair<std::string, EntityId>>{{"a", a}}));
  // The note gone: its badges go at the next pass.
  ASSERT_TRUE(b.world.despawn(note).has_value());
  b.pass();
  EXPECT_FALSE(b.world.contains(a));
}

// A remote update that swaps one reaction for another keeps the number of entries: the
// badges and their click actions still follow.
TEST(ReactionBadges, ASwapKeepingTheCountRebuilds) {
  Badges b;
  const EntityId note = b.reacted(R"([{"emoji": "a", "userId": "u1", "displayName": "Ann"}])");
  b.pass();
  // As a remote update writes it: the component replaced, marked changed.
  ASSERT_TRUE(b.world.insert(note, StickerReactions{{{"b", "u2", "Bo"}}}));
  b.pass();
  ASSERT_EQ(b.badges(note).size(), 1u);
  EXPECT_EQ(b.badges(note)[0].first, "b");
  EXPECT_EQ(b.click(b.badges(note)[0].second)["users"], (Json{"Bo"}));
  // The same emoji, another user: the "users" of the click action follow.
  b.world.dirty.clear();
  ASSERT_TRUE(b.world.insert(note, StickerReactions{{{"b", "u3", "Cy"}}}));
  b.pass();
  EXPECT_EQ(b.click(b.badges(note)[0].second)["users"], (Json{"Cy"}));
}

// The factory's external update clears the badges; the next frame shows them again though
// nothing moved.
TEST(ReactionBadges, AnExternalUpdateThenAFrameShowsTheBadges) {
  Badges b;
  const EntityId note = b.reacted(R"([{"emoji": "a", "userId": "u1"}])");
  b.pass();
  ASSERT_EQ(b.badges(note).size(), 1u);
  b.world.get_mut<varkel_plugin_text::components::TextBoxContent>(note)->content =
      varkel_plugin_text::text_box::RichContent::from_plain("changed elsewhere");
  b.factory.on_external_update(b.world, note);
  ASSERT_TRUE(b.badges(note).empty());
  b.pass();
  EXPECT_EQ(b.badges(note).size(), 1u);
  // Too small to show them, then large again.
  b.pass(0.05f);
  EXPECT_TRUE(b.badges(note).empty());
  b.pass(0.05f);
  b.pass();
  EXPECT_EQ(b.badges(note).size(), 1u);
}

}  // namespace
}  // namespace varkel_plugin_sticker::reaction
