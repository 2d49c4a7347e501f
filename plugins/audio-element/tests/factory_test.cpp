/*
 * Checks how audio records are read into components and written back, and how the descriptor, the
 * bounds provider and the placing tool deal with the same data. A table covers defaults and
 * malformed fields; further cases separate adding a record from setting one, and show that a
 * rejected record changes nothing. The last test goes from a read card to its options, its resize
 * rules and a record spawned by the tool.
 */
#include <varkel_plugin_audio_element/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_audio_element/descriptor.hpp>
#include <varkel_plugin_audio_element/tool.hpp>

namespace varkel_plugin_audio_element::factory {
namespace {

using components::AudioSource;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::bounds_provider::ResizeAxis;

// A fresh world with one empty entity for a single reading. The world must stay declared before
// the entity, since members are initialised in that order and the entity is spawned from it.
struct Read {
  VoskWorld world;
  EntityId entity = world.spawn_empty();
  AudioSourceFactory factory;
};

TEST(AudioSourceFactory, RecordTable) {
  struct Case {
    const char* record;
    float width, height;
    varkel_core::Vec2 position, scale;
    std::int32_t z;
    float duration;
  };
  // Each row bends one rule. A width without a height is dropped and both defaults, 300 and 102,
  // apply; a position array wins over x; a bare number as scale is ignored, while [2] sets x and
  // leaves y at 1; a fractional zIndex reads as 0; a negative duration is kept as it is.
  const Case cases[] = {
      {R"({"type": "audio.source", "url": "a"})", 300, 102, {0, 0}, {1, 1}, 0, 0},
      {R"({"url": "a", "width": 500})", 300, 102, {0, 0}, {1, 1}, 0, 0},
      {R"({"url": "a", "width": 500, "height": 90})", 500, 90, {0, 0}, {1, 1}, 0, 0},
      {R"({"url": "a", "position": [10, 20], "x": 99})", 300, 102, {10, 20}, {1, 1}, 0, 0},
      {R"({"url": "a", "scale": 2})", 300, 102, {0, 0}, {1, 1}, 0, 0},
      {R"({"url": "a", "scale": [2]})", 300, 102, {0, 0}, {2, 1}, 0, 0},
      {R"({"url": "a", "zIndex": -3})", 300, 102, {0, 0}, {1, 1}, -3, 0},
      {R"({"url": "a", "zIndex": 1.5})", 300, 102, {0, 0}, {1, 1}, 0, 0},
      {R"({"url": "a", "duration": -2})", 300, 102, {0, 0}, {1, 1}, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Read r;
    // ASSERT, because the lines below dereference components that exist only after a successful
    // read.
    ASSERT_TRUE(r.factory.add_to_entity(r.world, r.entity, Json::parse(c.record)));
    const auto& source = *r.world.get<AudioSource>(r.entity);
    EXPECT_EQ(source.width, c.width);
    EXPECT_EQ(source.height, c.height);
    EXPECT_EQ(source.duration, c.duration);
    EXPECT_EQ(r.world.get<Transform>(r.entity)->position, c.position);
    EXPECT_EQ(r.world.get<Transform>(r.entity)->scale, c.scale);
    EXPECT_EQ(*r.world.get<ZIndex>(r.entity), (ZIndex{c.z, 1}));
    EXPECT_EQ(r.world.get<EntityType>(r.entity)->kind, "audio");
    EXPECT_NE(r.world.get<ElementMarker>(r.entity), nullptr);
    const Json written = *r.factory.to_value(r.world, r.entity);
    // A z index of 0 is the default and is left out of the written record; -3 is written.
    EXPECT_EQ(written.contains("zIndex"), c.z != 0);
  }
  Read r;
  // The smallest record comes back with its defaults spelled out, but without a scale, rotation or
  // zIndex, which are all at their defaults.
  ASSERT_TRUE(r.factory.add_to_entity(r.world, r.entity, Json::parse(R"({"type": "audio.source", "url": "a"})")));
  EXPECT_EQ(*r.factory.to_value(r.world, r.entity),
            Json::parse(R"({"type": "audio.source", "url": "a", "object_key": "", "filename": "", "duration": 0,
                            "width": 300, "height": 102, "x": 0, "y": 0})"));
}

TEST(AudioSourceFactory, MissingUrlLeavesTheEntity) {
  Read r;
  // A url that is not a string counts as missing. The x of 3 beside it is valid, yet no transform
  // appears, so the url is checked before the placement is written.
  const auto read = r.factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": 5, "x": 3})"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "Missing audio url");
  EXPECT_EQ(r.world.get<Transform>(r.entity), nullptr);
  r.world.put(r.entity, Transform{{1, 1}, {1, 1}, 0, 0});
  // Setting follows the same rule on an entity that already has a transform: it stays at (1, 1).
  EXPECT_FALSE(r.factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": 5, "x": 3})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{1, 1}));
}

TEST(AudioSourceFactory, ASetRecordPlacesAStandingCard) {
  Read r;
  r.world.put(r.entity, Transform{{5, 6}, {1, 1}, 0, 0});
  // Adding respects a transform that is already there, so the record's x and y are passed over and
  // the card stays at (5, 6).
  ASSERT_TRUE(r.factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 1, "y": 2})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{5, 6}));
  // Setting replaces the placement, rotation included.
  ASSERT_TRUE(r.factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 1, "y": 2, "rotation": 0.5})")));
  EXPECT_EQ(*r.world.get<Transform>(r.entity), (Transform{{1, 2}, {1, 1}, 0.5f, 0}));
}

TEST(AudioElement, DescriptorBoundsAndTool) {
  Read r;
  ASSERT_TRUE(r.factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": "a", "duration": 3})")));
  const AudioElementPluginDescriptor descriptor;
  EXPECT_EQ(*descriptor.get_options(r.world, r.entity),
            Json::parse(R"({"url": "a", "object_key": "", "filename": "", "duration": 3})"));
  // An entity that is no audio card has no options.
  EXPECT_FALSE(descriptor.get_options(r.world, r.world.spawn_empty()));
  const AudioBoundsProvider card;
  // Cards keep their proportions: whichever axis is dragged, one factor is used for both. Width
  // takes the 2, Height the 1.5, and dragging both gives 1.5 here.
  EXPECT_EQ(card.resize_scale({2.0f, 1.5f}, ResizeAxis::Both), (varkel_core::Vec2{1.5f, 1.5f}));
  EXPECT_EQ(card.resize_scale({2.0f, 1.5f}, ResizeAxis::Width), (varkel_core::Vec2{2.0f, 2.0f}));
  EXPECT_EQ(card.resize_scale({2.0f, 1.5f}, ResizeAxis::Height), (varkel_core::Vec2{1.5f, 1.5f}));

  varkel_core::testing::ToolHarness<tool::AudioTool> h;
  // The tool raises the duration of -2 to 0, unlike the factory, which keeps it when reading a
  // record.
  h.tool.apply_options(Json::parse(R"({"url": "/a/t.mp3", "duration": -2, "filename": "t.mp3", "spawn": true})"));
  // The new card is expected where the camera stands, so these two numbers return as its x and y.
  h.input.camera_position = {10, 20};
  const auto spawned = h.tool.update(h.ctx);
  // Must stop the test on failure, as the next check reads the first request.
  ASSERT_EQ(spawned.spawn_requests.size(), 1u);
  EXPECT_EQ(spawned.spawn_requests[0].components[0],
            Json::parse(R"({"type": "audio.source", "url": "/a/t.mp3", "object_key": "", "filename": "t.mp3",
                            "duration": 0.0, "width": 300.0, "height": 102.0, "x": 10.0, "y": 20.0, "zIndex": 1})"));
  // One placement ends the tool's turn, and it asks for the select tool.
  EXPECT_EQ(spawned.switch_tool, "select");
}

}  // namespace
}  // namespace varkel_plugin_audio_element::factory
