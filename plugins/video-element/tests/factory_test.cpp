/*
 * Tests how a video card's JSON record becomes components and is written back, and what the
 * descriptor and bounds providers report for such a card. Most tests start from a Read, which
 * holds a fresh world with one entity, pass a record through add_to_entity, and then look at the
 * components or at the result of to_value. The same factory also serves set_on_entity, which
 * treats an existing Transform differently from a first read, and remove_from_entity.
 */
#include <varkel_plugin_video_element/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_video_element/descriptor.hpp>

namespace varkel_plugin_video_element::factory {
namespace {

using components::VideoSource;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::bounds_provider::ResizeAxis;

struct Read {
  VoskWorld world;
  // Members are initialised in the order they are declared, so world has to stay above entity,
  // which is spawned from it.
  EntityId entity = world.spawn_empty();
  VideoSourceFactory factory;

  // Pass only records the factory accepts: EXPECT_TRUE does not stop the function, and the next
  // line dereferences the component. The reference points into the world, not to a copy.
  const VideoSource& read(const char* record) {
    EXPECT_TRUE(factory.add_to_entity(world, entity, Json::parse(record)));
    return *world.get<VideoSource>(entity);
  }
};

TEST(VideoSourceFactory, BareRecordGivesTheDefaultCardAndWritesEveryKey) {
  Read r;
  const VideoSource& source = r.read(R"({"type": "video.source", "url": "/v/a.mp4"})");
  // The fields are given in declaration order: url, four strings that default to empty, then
  // width, height and duration.
  EXPECT_EQ(source, (VideoSource{"/v/a.mp4", "", "", "", "", 320.0f, 180.0f, 0.0f}));
  const auto* transform = r.world.get<Transform>(r.entity);
  EXPECT_EQ(*transform, Transform{});
  EXPECT_EQ(*r.world.get<ZIndex>(r.entity), (ZIndex{0, 1}));
  EXPECT_EQ(r.world.get<EntityType>(r.entity)->kind, "video");
  EXPECT_NE(r.world.get<ElementMarker>(r.entity), nullptr);
  // Bounds are centred on the card's origin, so 320 by 180 becomes -160 to 160 and -90 to 90.
  EXPECT_EQ(*r.world.get<BoundingBox>(r.entity), (BoundingBox{{-160, -90}, {160, 90}}));
  // Defaults are written out too, even those the record never named, but zIndex is left out
  // because it is 0.
  EXPECT_EQ(*r.factory.to_value(r.world, r.entity),
            Json::parse(R"({"type": "video.source", "url": "/v/a.mp4", "poster_url": "", "object_key": "",
                            "poster_object_key": "", "filename": "", "duration": 0, "width": 320, "height": 180,
                            "x": 0, "y": 0})"));
}

TEST(VideoSourceFactory, RecordTable) {
  struct Case {
    const char* record;
    const char* poster_url;
    float width, height;
    varkel_core::Vec2 position, scale;
    std::int32_t z;
  };
  // The snake_case key wins whenever it is there, even with a value of the wrong type: poster_url
  // 5 gives an empty string and posterUrl is not tried. Width and height count only as a pair. A
  // position array beats x and y, and its missing entry is 0, while a missing scale entry is 1. A
  // scale that is a bare number and a zIndex that is not an integer are ignored.
  const Case cases[] = {
      {R"({"url": "a", "posterUrl": "p"})", "p", 320, 180, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "poster_url": "q", "posterUrl": "p"})", "q", 320, 180, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "poster_url": 5, "posterUrl": "p"})", "", 320, 180, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "width": 640})", "", 320, 180, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "width": 640, "height": 90})", "", 640, 90, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "position": [10, 20], "x": 99})", "", 320, 180, {10, 20}, {1, 1}, 0},
      {R"({"url": "a", "position": [10]})", "", 320, 180, {10, 0}, {1, 1}, 0},
      {R"({"url": "a", "scale": 2})", "", 320, 180, {0, 0}, {1, 1}, 0},
      {R"({"url": "a", "scale": [2]})", "", 320, 180, {0, 0}, {2, 1}, 0},
      {R"({"url": "a", "zIndex": -3})", "", 320, 180, {0, 0}, {1, 1}, -3},
      {R"({"url": "a", "zIndex": 1.5})", "", 320, 180, {0, 0}, {1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Each case gets its own world, so no Transform from an earlier record can stand in the way of
    // the next one.
    Read r;
    const VideoSource& source = r.read(c.record);
    EXPECT_EQ(source.poster_url, c.poster_url);
    EXPECT_EQ(source.width, c.width);
    EXPECT_EQ(source.height, c.height);
    EXPECT_EQ(r.world.get<Transform>(r.entity)->position, c.position);
    EXPECT_EQ(r.world.get<Transform>(r.entity)->scale, c.scale);
    EXPECT_EQ(r.world.get<ZIndex>(r.entity)->value, c.z);
    const Json written = *r.factory.to_value(r.world, r.entity);
    // A camelCase key is accepted on reading but not written back, so a stored record settles on
    // one spelling.
    EXPECT_FALSE(written.contains("posterUrl"));
    EXPECT_EQ(written.contains("zIndex"), c.z != 0);
    if (c.z != 0) {
      EXPECT_EQ(written["zIndex"], c.z);
    }
  }
}

TEST(VideoSourceFactory, CamelCaseObjectKeyIsReadAndWrittenSnake) {
  Read r;
  EXPECT_EQ(r.read(R"({"url": "a", "posterObjectKey": "k", "duration": -2})").poster_object_key, "k");
  // The factory keeps a negative duration as it came and does not raise it to 0.
  EXPECT_EQ(r.world.get<VideoSource>(r.entity)->duration, -2.0f);
  EXPECT_EQ((*r.factory.to_value(r.world, r.entity))["poster_object_key"], "k");
}

TEST(VideoSourceFactory, MissingUrlFailsAndInsertsNothing) {
  // A url of the wrong type counts as a missing one and gives the same error text.
  for (const char* record : {R"({"url": 7})", R"({"type": "video.source"})"}) {
    Read r;
    const auto read = r.factory.add_to_entity(r.world, r.entity, Json::parse(record));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "Missing video url");
    // The url is checked before anything is inserted, so a refused record leaves no half-built
    // card behind.
    EXPECT_EQ(r.world.get<Transform>(r.entity), nullptr);
    EXPECT_FALSE(r.factory.set_on_entity(r.world, r.entity, Json::parse(record)));
  }
}

TEST(VideoSourceFactory, ReadingKeepsAStandingTransformButASetRecordPlacesIt) {
  Read r;
  // This Transform is in place before the record is read, so the record's x and y must not move
  // the card.
  r.world.put(r.entity, Transform{{5, 6}, {2, 2}, 0.5f, 0.0f});
  r.read(R"({"url": "a", "x": 1, "y": 2})");
  EXPECT_EQ(*r.world.get<Transform>(r.entity), (Transform{{5, 6}, {2, 2}, 0.5f, 0.0f}));
  // Another user's move: the record's placement wins over the standing one.
  ASSERT_TRUE(r.factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 1, "y": 2, "scale": [3, 1]})")));
  // The whole Transform is replaced, not just the fields named: the record gives no rotation, so
  // 0.5 goes back to 0.
  EXPECT_EQ(*r.world.get<Transform>(r.entity), (Transform{{1, 2}, {3, 1}, 0.0f, 0.0f}));
  // A record without a placement leaves the card where it stands.
  ASSERT_TRUE(r.factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": "b"})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{1, 2}));
}

TEST(VideoSourceFactory, ChildCardIsNotMarkedAndRemovalLeavesTheRest) {
  Read r;
  const EntityId frame = r.world.spawn_empty();
  // Parent and type are put before the read because the factory looks at what the entity already
  // has: a child gets no ElementMarker, and a type already set is not overwritten with "video".
  r.world.put(r.entity, Parent{frame});
  r.world.put(r.entity, EntityType{"custom"});
  r.read(R"({"url": "a"})");
  EXPECT_EQ(r.world.get<ElementMarker>(r.entity), nullptr);
  EXPECT_EQ(r.world.get<EntityType>(r.entity)->kind, "custom");
  ASSERT_TRUE(r.factory.remove_from_entity(r.world, r.entity));
  EXPECT_EQ(r.world.get<VideoSource>(r.entity), nullptr);
  // Removal takes the Transform along with the source but leaves the type; with no source,
  // to_value has nothing to return.
  EXPECT_EQ(r.world.get<Transform>(r.entity), nullptr);
  EXPECT_NE(r.world.get<EntityType>(r.entity), nullptr);
  EXPECT_FALSE(r.factory.to_value(r.world, r.entity));
}

TEST(VideoElementPluginDescriptor, OptionsAndBounds) {
  Read r;
  r.read(R"({"url": "a", "filename": "clip.mp4", "duration": 2.5, "poster_url": "p"})");
  const VideoElementPluginDescriptor descriptor;
  // The options are a subset of the record: poster_url was given but is not among them, while an
  // empty object_key is still written.
  EXPECT_EQ(*descriptor.get_options(r.world, r.entity),
            Json::parse(R"({"url": "a", "object_key": "", "filename": "clip.mp4", "duration": 2.5})"));
  EXPECT_FALSE(descriptor.get_options(r.world, r.world.spawn_empty()));
  const VideoBoundsProvider card;
  // The two scale factors come back unequal as they went in, so the provider itself does not force
  // the aspect ratio.
  EXPECT_EQ(card.resize_scale({2.0f, 1.5f}, ResizeAxis::Both), (varkel_core::Vec2{2.0f, 1.5f}));
  EXPECT_TRUE(card.corner_only_resize());
  EXPECT_EQ(card.resize_handle_mode(), HandleMode::CornersOnly);
  const VideoHitBoundsProvider hit;
  const Transform turned{{10, 0}, {2, 1}, 1.0f, 0.0f};
  const BoundingBox local{{-5, -5}, {5, 5}};
  // The hit box follows position and scale but not the turn: x is 10 plus or minus 5 * 2, so 0 to
  // 20, and y stays at -5 to 5 despite the rotation of 1.0.
  EXPECT_EQ(hit.world_bounds(turned, local), (BoundingBox{{0, -5}, {20, 5}}));
  EXPECT_EQ(hit.selection_bounds(turned, local).rotation, 0.0f);
  EXPECT_FALSE(hit.allow_translate(r.world, r.entity));
}

}  // namespace
}  // namespace varkel_plugin_video_element::factory
