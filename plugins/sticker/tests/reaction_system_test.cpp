// The active note's trigger button, the hover tint and the badge hover events.
#include <varkel_plugin_sticker/reaction_system.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/reaction.hpp>
#include <varkel_plugin_svg/components.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::reaction {
namespace {

using components::StickerReactionLink;
using varkel_base::json::Json;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;

// Drives the reaction system one frame at a time. The system and the preview live as long as the
// test, so what one frame leaves behind, such as the active note, is the starting point of the
// next.
struct Hover : testing::StickerWorld {
  StickerReactionSystem system;
  varkel_core::preview::PreviewState preview;

  // Replaces the hover resource before the update, which takes this frame's pointer from it. The
  // last field is the zoom, 1. The preview is not reset: a drag set by a test lasts until the test
  // changes it.
  void frame(std::optional<EntityId> over, float x, float y) {
    world.insert_resource(varkel_core::hovered::HoveredEntity{over, {x, y}, 1.0f});
    system.update(world, preview);
  }
  // The note must be alive and carry its link, since the pointer is not checked. An empty result
  // means that no trigger is shown.
  std::optional<EntityId> trigger(EntityId note) const { return world.get<StickerReactionLink>(note)->trigger_button; }
  // Drains the queue, so a second call returns only what came in between. Events of other names
  // are dropped with the rest.
  std::vector<Json> events() {
    std::vector<Json> out;
    if (auto* pending = world.resource_mut<varkel_core::ui_event::PendingUIEvents>()) {
      for (auto& event : pending->events) {
        if (event.name == "reaction_badge_hover") out.push_back(*event.payload);
      }
      pending->events.clear();
    }
    return out;
  }
};

TEST(ReactionTrigger, ANoteWithoutReactionsGetsItsTriggerWhileHovered) {
  Hover h;
  const EntityId note = h.note();
  h.frame(note, 0, 0);
  ASSERT_TRUE(h.trigger(note));
  const EntityId trigger = *h.trigger(note);
  // The left edge at -80, plus a margin of 4.8, plus half of the 32 wide button.
  EXPECT_FLOAT_EQ(h.world.get<Transform>(trigger)->position.x, -59.2f);
  EXPECT_FLOAT_EQ(h.world.get<Transform>(trigger)->position.y, 98.0f);
  EXPECT_FLOAT_EQ(h.world.get<Geometry>(trigger)->a, 32.0f);
  const auto icon = *h.world.get<varkel_plugin_button::components::ButtonConfig>(trigger)->iconEntity;
  EXPECT_FLOAT_EQ(h.world.get<varkel_plugin_svg::components::SvgIconSource>(icon)->width, 12.32f);
  EXPECT_EQ(h.world.get<ZIndex>(trigger)->layer, 2);
  // Onto the trigger: the same trigger.
  h.frame(trigger, -59.2f, 98);
  // The trigger reaches past the note's bottom edge. Were hovering it not counted as hovering its
  // note, it would vanish before it could be clicked.
  EXPECT_EQ(h.trigger(note), trigger);
  // A drag takes it away; elsewhere it goes too.
  h.preview.dragging = true;
  // The pointer is on the note again, yet the drag wins.
  h.frame(note, 0, 0);
  EXPECT_FALSE(h.trigger(note));
  EXPECT_FALSE(h.world.contains(trigger));
}

TEST(ReactionTrigger, FromOneNoteToAnother) {
  Hover h;
  const EntityId a = h.note(R"({"type": "sticker", "x": 0, "y": 0, "zIndex": 5})");
  const EntityId b = h.note(R"({"type": "sticker", "x": 500, "y": 0})");
  h.frame(a, 0, 0);
  const EntityId trigger_a = *h.trigger(a);
  h.frame(b, 500, 0);
  // One frame does both halves of the change: a's trigger is despawned and b gets its own.
  EXPECT_FALSE(h.world.contains(trigger_a));
  EXPECT_TRUE(h.trigger(b));
  EXPECT_FALSE(h.trigger(a));
  EXPECT_EQ(h.system.active(), b);
}

TEST(ReactionTrigger, BadgeHoversAndTheTintUndone) {
  Hover h;
  const EntityId note = h.note(R"({"type": "sticker", "reactions": [{"emoji": "a", "userId": "u1", "displayName": "Ann"},
                                                                   {"emoji": "b", "userId": "u2"}]})");
  h.frame(note, 0, 0);
  // A copy, so the ids stay usable while later frames work on the link.
  const auto badges = h.world.get<StickerReactionLink>(note)->badges;
  ASSERT_EQ(badges.size(), 2u);
  const auto centre = [&](EntityId e) { return h.world.get<Transform>(e)->position; };
  const auto a = centre(badges[0].second);
  const auto b = centre(badges[1].second);
  // Throws away whatever the first frame queued, so that the count below covers the badge hovers
  // alone.
  h.events();
  h.frame(badges[0].second, a.x, a.y);
  h.frame(badges[0].second, a.x, a.y);  // resting: no second event
  h.frame(badges[1].second, b.x, b.y);
  // Left from badge b to the empty canvas: hidden once, and b's colour comes back.
  h.frame(std::nullopt, 900, 900);
  const auto events = h.events();
  // Four frames give three events: a shown, b shown, hidden. Going straight from a to b sends no
  // hide in between.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["emoji"], "a");
  EXPECT_EQ(events[0]["users"], Json{"Ann"});
  EXPECT_EQ(events[1]["emoji"], "b");
  EXPECT_EQ(events[2], (Json{{"hide", true}}));
  EXPECT_EQ(h.world.get<Fill>(badges[1].second)->color, kBadgeFill);
  EXPECT_EQ(h.world.get<ZIndex>(badges[1].second)->layer, 1);
}

TEST(ReactionTrigger, AFrameWithThePointerRestingOnANoteMarksNothing) {
  Hover h;
  const EntityId note = h.note(R"({"type": "sticker", "reactions": [{"emoji": "a", "userId": "u1"}]})");
  h.frame(note, 0, 0);
  h.frame(note, 0, 0);
  // Two frames have let the note settle. The marks read after this clear are the baseline that the
  // third frame must not move.
  h.world.dirty.clear();
  const auto marks = h.world.dirty.marks();
  h.frame(note, 0, 0);
  EXPECT_EQ(h.world.dirty.marks(), marks);
}

TEST(ReactionTrigger, ARestingBoardSkipsTheBadgePassButNotWhatMovesTheNotes) {
  Hover h;
  const EntityId note = h.note(R"({"type": "sticker", "reactions": [{"emoji": "a", "userId": "u1"}]})");
  h.frame(std::nullopt, 900, 900);
  // Badges need no hover: the pointer is far from the note, and the badge exists all the same.
  const EntityId badge = h.world.get<StickerReactionLink>(note)->badges.at(0).second;
  const auto at_rest = h.world.get<Transform>(badge)->position;
  // A drag's preview moves the note, and its badge with it, without a change of the world.
  Transform dragged = *h.world.get<Transform>(note);
  dragged.position.x += 300.0f;
  // Only the preview learns the new place; the note's own Transform stays where it was.
  h.preview.transforms.insert_or_assign(note, dragged);
  h.frame(std::nullopt, 900, 900);
  EXPECT_EQ(h.world.get<Transform>(badge)->position.x, at_rest.x + 300.0f);
  // The drag cancelled: the badge comes back although the world did not change.
  h.preview.transforms.clear();
  h.frame(std::nullopt, 900, 900);
  EXPECT_EQ(h.world.get<Transform>(badge)->position, at_rest);
  // Another user's record, read into the world: the badges follow at once.
  (void)h.world.patch<components::StickerReactions>(note, [](components::StickerReactions& r) {
    r.entries.push_back({"b", "u2", ""});
  });
  h.frame(std::nullopt, 900, 900);
  EXPECT_EQ(h.world.get<StickerReactionLink>(note)->badges.size(), 2u);
}

}  // namespace
}  // namespace varkel_plugin_sticker::reaction
