/*
 * Tests what a video card shows and does besides its poster: the title and duration texts, the
 * payload of a click, and how these follow changes to the card. Some tests call the layout and
 * label functions directly on a VideoSource. The others go through Board, where the factory turns
 * a JSON record into components and the plugin's update derives the click action and the child
 * texts from them. Those tests depend on when the world's dirty set is cleared, since it tells
 * which entities were written.
 */
#include <varkel_plugin_video_element/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_video_element/factory.hpp>

namespace varkel_plugin_video_element::renderer {
namespace {

using components::VideoOwned;
using components::VideoSource;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text_element::components::TextContent;

VideoSource card(float w, float h, float duration = 0.0f, std::string url = "/v/clip.mp4") {
  VideoSource source;
  source.url = std::move(url);
  source.width = w;
  source.height = h;
  source.duration = duration;
  return source;
}

// A board of cards read from records, updated by the plugin as the host would.
struct Board {
  VoskWorld world;
  // The fetch handed to the plugin does nothing, so no test here waits for a poster or needs a
  // server.
  VideoPlugin plugin{[](std::string, PendingQueue, FailedQueue) {}};
  factory::VideoSourceFactory factory;

  EntityId add(const char* record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, Json::parse(record)));
    return entity;
  }
  // The dirty set is cleared after the plugin has run, so the next update starts with only the
  // changes made since. A test that wants to see the plugin's own writes has to call update_world
  // itself.
  void update() {
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
  }
  // Finds a text by its owner and role, since the test holds no id for entities the plugin
  // spawned. With several matches the first one visited stands.
  std::optional<EntityId> child(EntityId owner, std::uint8_t role) {
    std::optional<EntityId> found;
    world.each<VideoOwned>([&](EntityId entity, const VideoOwned& owned) {
      if (owned.owner == owner && owned.role == role && !found) found = entity;
    });
    return found;
  }
};

// The title's font is 0.04 of the width, 12.8 for 320, held between 11 and 18: width 1000 would
// give 40 and width 100 would give 4. The pill is 0.11 of the height, 19.8 for 180, which makes
// the duration font half of that, 9.9, and the text width 2.3 times it, 45.54. A card 7 high gets
// no duration text, while one 8 high does.
TEST(VideoCard, TextsOfTheSpecifiedCard) {
  const CardTexts texts = card_texts(card(320, 180));
  EXPECT_FLOAT_EQ(texts.title.font_size, 12.8f);
  EXPECT_FLOAT_EQ(texts.title.at.x, -160.0f);
  EXPECT_FLOAT_EQ(texts.title.at.y, 102.16f);
  ASSERT_TRUE(texts.duration);
  EXPECT_FLOAT_EQ(texts.duration->font_size, 9.9f);
  EXPECT_FLOAT_EQ(texts.duration->text_width, 45.54f);
  EXPECT_NEAR(texts.duration->at.x, 113.38f, 1e-4f);
  EXPECT_NEAR(texts.duration->at.y, 74.268f, 1e-4f);

  EXPECT_EQ(card_texts(card(1000, 180)).title.font_size, 18.0f);
  EXPECT_EQ(card_texts(card(100, 180)).title.font_size, 11.0f);
  EXPECT_FALSE(card_texts(card(320, 7)).duration);
  const auto eight = card_texts(card(320, 8)).duration;
  ASSERT_TRUE(eight);
  EXPECT_FLOAT_EQ(eight->text_width, 2.3f * 8.0f);  // the pill is 8 high
}

TEST(VideoCard, DurationLabelsAndTitles) {
  // Seconds are cut, not rounded, and minutes run past 59 because there is no hour field: 3725 is
  // 62 * 60 + 5. Negative and NaN durations read as zero.
  const std::pair<float, const char*> labels[] = {
      {-3.0f, "00:00"}, {59.99f, "00:59"}, {3725.0f, "62:05"}, {75.9f, "01:15"}, {std::nanf(""), "00:00"}};
  for (const auto& [seconds, label] : labels) EXPECT_EQ(duration_label(seconds), label) << seconds;
  // Without a filename the title is the last path segment of the url, minus its query; a url
  // ending in a slash leaves it empty. A filename is kept as given, spaces included, unless it is
  // nothing but spaces.
  EXPECT_EQ(video_title(card(1, 1, 0, "https://h/v/clip.mp4?x=1")), "clip.mp4");
  EXPECT_EQ(video_title(card(1, 1, 0, "https://h/v/")), "");
  VideoSource named = card(1, 1);
  named.filename = " My clip ";
  EXPECT_EQ(video_title(named), " My clip ");
  named.filename = "  ";
  EXPECT_EQ(video_title(named), "clip.mp4");
}

TEST(VideoCard, PayloadOfAMirroredTurnedCard) {
  VoskWorld world;
  const EntityId entity = world.spawn_empty();
  // The size sent is the card's size times the absolute scale, 320 * 2 and 180 * 1.5, while scaleX
  // keeps its sign so the mirroring is not lost. The turn of 0.3 does not enter the width or
  // height.
  const Json payload = play_payload(world, entity, card(320, 180, 75.9f), Transform{{50, -20}, {-2, 1.5f}, 0.3f, 0});
  EXPECT_EQ(payload["centerX"], 50.0);
  EXPECT_EQ(payload["centerY"], -20.0);
  EXPECT_EQ(payload["width"], 640.0);
  EXPECT_EQ(payload["height"], 270.0);
  EXPECT_EQ(payload["scaleX"], -2.0);
  EXPECT_EQ(payload["entity"], entity.to_bits());
  // An empty filename is left out of the payload instead of being sent as an empty string.
  EXPECT_FALSE(payload.contains("filename"));
  // The count includes the full-size level: 1920x1080, 960x540 and 480x270, stopping well before
  // 1x1.
  EXPECT_EQ(varkel_plugin_image_element::renderer::mip_level_count(1920, 1080), 3u);
  EXPECT_EQ(varkel_plugin_image_element::renderer::mip_level_count(1, 1), 1u);
}

TEST(VideoCard, UpdateGivesTheClickActionAndTextsAtTheirLayers) {
  Board b;
  const EntityId entity = b.add(R"({"url": "/v/clip.mp4?x=1", "duration": 75.9, "zIndex": 5})");
  b.update();
  const auto* action = b.world.get<ClickAction>(entity);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->event.name, "video_play");
  EXPECT_EQ((*action->event.payload)["duration"], varkel_base::json::from_f32(75.9f));
  const auto title = b.child(entity, VideoOwned::kTitle);
  const auto label = b.child(entity, VideoOwned::kDuration);
  ASSERT_TRUE(title && label);
  EXPECT_EQ(b.world.get<TextContent>(*title)->text, "clip.mp4");
  // The texts are placed relative to the card's own zIndex of 5: the title 1 above it, the label
  // 201 above it.
  EXPECT_EQ(*b.world.get<ZIndex>(*title), (ZIndex{6, 1}));
  EXPECT_EQ(*b.world.get<LocalZ>(*title), LocalZ{1});
  EXPECT_EQ(b.world.get<TextContent>(*label)->text, "01:15");
  EXPECT_EQ(*b.world.get<ZIndex>(*label), (ZIndex{206, 2}));

  // A card gone takes its texts at the next update.
  (void)b.world.despawn(entity);
  b.update();
  EXPECT_FALSE(b.world.contains(*title));
  EXPECT_FALSE(b.world.contains(*label));
}

TEST(VideoCard, AWidenedCardRewrapsItsTitle) {
  Board b;
  // Both widths give the capped font size of 18, so only the wrap width and the bounds tell the
  // two states apart. An update that looked at the font alone would miss the change.
  const EntityId entity = b.add(R"({"url": "a.mp4", "width": 500, "height": 180})");
  b.update();
  const EntityId title = *b.child(entity, VideoOwned::kTitle);
  EXPECT_EQ(b.world.get<TextContent>(title)->max_width, 500.0f);
  ASSERT_TRUE(b.factory.set_on_entity(b.world, entity, Json::parse(R"({"url": "a.mp4", "width": 800, "height": 180})")));
  b.update();
  EXPECT_EQ(b.world.get<TextContent>(title)->font_size, 18.0f);
  EXPECT_EQ(b.world.get<TextContent>(title)->max_width, 800.0f);
  // The title's bounds reach the card's right edge, half of 800 from the centre.
  EXPECT_EQ(b.world.get<BoundingBox>(title)->max.x, 400.0f);
}

TEST(VideoCard, OneMovedCardIsTheOnlyThingRewritten) {
  Board b;
  std::vector<EntityId> cards;
  for (int i = 0; i < 5; ++i) cards.push_back(b.add(R"({"url": "a.mp4", "duration": 3})"));
  b.update();
  // A settled board: an update with nothing changed writes nothing.
  b.plugin.update_world(b.world, {}, 0.0);
  EXPECT_TRUE(b.world.dirty.is_empty());

  b.world.put(cards[2], Transform{{40, 0}, {1, 1}, 0, 0});
  // Clearing here drops the mark left by the first put, so the update that follows starts from the
  // second move alone.
  b.world.dirty.clear();
  b.world.put(cards[2], Transform{{50, 0}, {1, 1}, 0, 0});
  b.plugin.update_world(b.world, {}, 0.0);
  // The card's own action follows it; its texts hang under it and need no write.
  EXPECT_EQ(b.world.dirty.changed.size(), 1u);
  EXPECT_TRUE(b.world.dirty.changed.contains(cards[2]));
  EXPECT_EQ((*b.world.get<ClickAction>(cards[2])->event.payload)["centerX"], 50.0);
}

TEST(VideoCard, RemovedRecordKeepsTextsAndAction) {
  Board b;
  const EntityId entity = b.add(R"({"url": "a.mp4"})");
  b.update();
  // Only the record is removed and the entity lives on, unlike the despawn case, where the texts
  // go too.
  ASSERT_TRUE(b.factory.remove_from_entity(b.world, entity));
  b.update();
  EXPECT_NE(b.world.get<ClickAction>(entity), nullptr);
  EXPECT_TRUE(b.child(entity, VideoOwned::kTitle));
}

}  // namespace
}  // namespace varkel_plugin_video_element::renderer
