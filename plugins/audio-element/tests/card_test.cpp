/*
 * Runs the audio plugin on small boards and checks what it leaves in the world. Cards are read
 * from JSON records by the factory, updated through Board, and then examined through their owned
 * children: texts, z indices and click payloads. The cases follow a card from its first layout to
 * its removal, and check that idle cards cost no writes, that playback alone keeps a card
 * updating, and that odd scales, sizes and titles still give usable results.
 */
#include <varkel_plugin_audio_element/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_audio_element/factory.hpp>
#include <varkel_plugin_text_element/components.hpp>

namespace varkel_plugin_audio_element::renderer {
namespace {

using components::AudioOwned;
using components::AudioPlayback;
using components::AudioSource;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text_element::components::TextContent;

// A board of cards read from records, updated by the plugin as the host would: the frame's
// changes are forgotten once it is drawn.
struct Board {
  VoskWorld world;
  AudioPlugin plugin;
  factory::AudioSourceFactory factory;

  EntityId add(const std::string& record) {
    const EntityId entity = world.spawn_empty();
    // EXPECT, because gtest's ASSERT returns from the function without a value and cannot be used
    // in one that returns an id.
    EXPECT_TRUE(factory.add_to_entity(world, entity, Json::parse(record)));
    return entity;
  }
  void frame() {
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
  }
  EntityId child(EntityId owner, std::uint8_t role) {
    std::optional<EntityId> found;
    world.each<AudioOwned>([&](EntityId entity, const AudioOwned& owned) {
      // Takes the first match, the same choice the plugin makes when it indexes children.
      if (owned.owner == owner && owned.role == role && !found) found = entity;
    });
    EXPECT_TRUE(found) << int(role);
    return found.value_or(EntityId{});
  }
  const Json& payload(EntityId owner, std::uint8_t role) {
    // Only the play button and the progress bar are given an action; asking for a text child would
    // dereference null.
    return *world.get<ClickAction>(child(owner, role))->event.payload;
  }
};

TEST(AudioCard, FirstUpdateSizesTheCardAndGivesItsChildren) {
  Board b;
  const EntityId card = b.add(R"({"url": "/a/track.mp3?sig=1", "duration": 200, "zIndex": 5})");
  b.frame();
  // The record names no height, so the card starts at 102. That is 6.822 away from the laid-out
  // height, well past the tolerance of 0.5, and the new height is stored.
  EXPECT_NEAR(b.world.get<AudioSource>(card)->height, 95.178f, 1e-3f);
  EXPECT_EQ(b.world.get<TextContent>(b.child(card, AudioOwned::kTitle))->text, "track.mp3");
  // 200 seconds are 3 × 60 + 20.
  EXPECT_EQ(b.world.get<TextContent>(b.child(card, AudioOwned::kTime))->text, "00:00 / 03:20");
  // The card is at z 5: its texts sit one above it in its own layer, its hit targets 200 above it
  // in the overlay layer.
  EXPECT_EQ(*b.world.get<ZIndex>(b.child(card, AudioOwned::kTitle)), (ZIndex{6, 1}));
  EXPECT_EQ(*b.world.get<ZIndex>(b.child(card, AudioOwned::kPlayButton)), (ZIndex{205, 2}));
  EXPECT_EQ(b.world.get<ClickAction>(b.child(card, AudioOwned::kPlayButton))->event.name, "audio_play");
  EXPECT_EQ(b.payload(card, AudioOwned::kPlayButton),
            (Json{{"entity", card.to_bits()}, {"url", "/a/track.mp3?sig=1"}, {"duration", 200.0}, {"object_key", ""}}));
  const Json& seek = b.payload(card, AudioOwned::kProgressBar);
  const float h = b.world.get<AudioSource>(card)->height;
  // The card is 300 wide and centred on the origin, so its left edge is at -150. The bar starts 18
  // further in, at -132, and ends 18 before the right edge, which leaves 300 - 36 = 264.
  EXPECT_FLOAT_EQ(seek["barStartX"].get<float>(), -132.0f);
  EXPECT_NEAR(seek["barStartY"].get<float>(), h / 2.0f - 22.2f, 1e-4f);
  EXPECT_EQ(seek["barDirX"], 1.0);
  EXPECT_EQ(seek["barDirY"], 0.0);
  EXPECT_FLOAT_EQ(seek["barLen"].get<float>(), 264.0f);

  (void)b.world.despawn(card);
  // The despawn is still in the dirty record, and that is what makes this update look for orphans.
  b.frame();
  std::size_t left = 0;
  b.world.each<AudioOwned>([&](EntityId, const AudioOwned&) { ++left; });
  EXPECT_EQ(left, 0u);
}

TEST(AudioCard, ASettledBoardWritesNothing) {
  Board b;
  for (int i = 0; i < 3; ++i) b.add(R"({"url": "/a/t.mp3", "filename": "two words of a long title for wrapping"})");
  b.frame();
  // Called directly and not through frame(), which would clear the dirty record before it can be
  // checked.
  b.plugin.update_world(b.world, {}, 0.0);
  EXPECT_TRUE(b.world.dirty.is_empty());
  EXPECT_FALSE(b.plugin.requires_continuous_update());
}

TEST(AudioCard, APlayingCardAloneIsVisitedUntilItStops) {
  Board b;
  std::vector<EntityId> cards;
  for (int i = 0; i < 4; ++i) cards.push_back(b.add(R"({"url": "/a/t.mp3", "duration": 200})"));
  b.frame();
  // The change of playback brings the card into this update, and the update puts it into the
  // plugin's playing set.
  b.world.put(cards[1], AudioPlayback{75.0f, true});
  b.frame();
  EXPECT_TRUE(b.plugin.requires_continuous_update());
  EXPECT_EQ(b.plugin.continuous_update_delay_ms(), 80.0);
  EXPECT_EQ(b.world.get<TextContent>(b.child(cards[1], AudioOwned::kTime))->text, "01:15 / 03:20");

  // The application moves the playback on, and a peer moves another card: only those two move.
  b.world.get_mut<AudioPlayback>(cards[1])->position = 76.0f;
  b.world.put(cards[3], Transform{{0, 500}, {1, 1}, 0, 0});
  // Wipes the marks of both edits above, so the new position of cards[1] is no longer announced.
  // Its label can reach 01:16 only because the plugin visits playing cards unasked.
  b.world.dirty.clear();
  b.world.put(cards[3], Transform{{0, 600}, {1, 1}, 0, 0});
  b.plugin.update_world(b.world, {}, 0.0);
  const EntityId time = b.child(cards[1], AudioOwned::kTime);
  EXPECT_EQ(b.world.get<TextContent>(time)->text, "01:16 / 03:20");
  // A changed child counts for its owner, so a write to a text or hit target of the two idle cards
  // would show up here as well.
  for (const EntityId changed : b.world.dirty.changed) {
    const auto* owned = b.world.get<AudioOwned>(changed);
    const EntityId owner = owned != nullptr ? owned->owner : changed;
    EXPECT_TRUE(owner == cards[1] || owner == cards[3]) << changed.to_bits();
  }
  b.world.dirty.clear();

  // Stopping is itself a change, so the card is visited once more, and that visit takes it out of
  // the playing set.
  b.world.put(cards[1], AudioPlayback{76.0f, false});
  b.frame();
  EXPECT_FALSE(b.plugin.requires_continuous_update());
  EXPECT_EQ(b.plugin.continuous_update_delay_ms(), std::nullopt);
}

TEST(AudioCard, MirroredAndDegenerateCards) {
  Board b;
  const EntityId mirrored = b.add(R"({"url": "/a/t.mp3", "scale": [-2, 1]})");
  const EntityId empty = b.add(R"({"url": "/a/t.mp3", "width": 0, "height": 0})");
  // A title of 100,000 characters with no space to break at must not grow the card without end:
  // its height is that of six lines.
  const EntityId huge = b.add(R"({"url": "/a/)" + std::string(100'000, 'z') + R"("})");
  b.frame();
  // The x scale of -2 counts as 2, so the bar is 264 × 2 = 528 long.
  EXPECT_FLOAT_EQ(b.payload(mirrored, AudioOwned::kProgressBar)["barLen"].get<float>(), 528.0f);
  const auto* box = b.world.get<varkel_core::components::BoundingBox>(b.child(mirrored, AudioOwned::kPlayButton));
  EXPECT_GT(box->max.x, box->min.x);
  // A card of zero width still gives its title a width of 1.
  EXPECT_EQ(b.world.get<TextContent>(b.child(empty, AudioOwned::kTitle))->max_width, 1.0f);
  EXPECT_NEAR(b.world.get<AudioSource>(huge)->height, varkel_plugin_audio_element::layout::card_layout(300, 6).height,
              1e-3f);
  const AudioUniform uniform =
      audio_uniform(*b.world.get<AudioSource>(mirrored), *b.world.get<Transform>(mirrored), AudioPlayback{});
  EXPECT_GT(uniform.world_size[0], 0.0f);
}

}  // namespace
}  // namespace varkel_plugin_audio_element::renderer
