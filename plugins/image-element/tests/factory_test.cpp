/*
 * Pins how an image record is read into components, written back and removed. The tests feed JSON
 * to the factory on a one-entity world and compare the components it leaves, from odd field shapes
 * through refused records to a second read over a standing image.
 */
#include <varkel_plugin_image_element/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>

namespace varkel_plugin_image_element::factory {
namespace {

using components::ImageSource;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

// A fresh world with one empty entity. world must stay declared before entity, whose initializer
// spawns from it.
struct Read {
  VoskWorld world;
  EntityId entity = world.spawn_empty();
};

TEST(ImageSourceFactory, RecordTable) {
  // One record and the components expected from it; the fields left out of a record show the
  // defaults.
  struct Case {
    const char* record;
    float width, height;
    float x, y;
    varkel_core::Vec2 scale;
    std::int32_t z;
  };
  // width and height count over size, and position over x and y, if they have the right shape:
  // position [7] with x 1 gives x 7 and y 0, while a position given as an object is passed over
  // for x and y. A short or partly wrong array fills the rest from the defaults, so size [3, "x"]
  // is 3 × 100 and scale [-2] is (-2, 1). A zIndex of 2.5 reads as 0, and 4294967301, which is
  // 2^32 + 5, keeps its low 32 bits and reads as 5.
  const Case cases[] = {
      {R"({"url": ""})", 100, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "width": 0, "height": 50})", 0, 50, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "width": 640, "size": [640]})", 640, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "size": {"width": 640}})", 100, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "size": []})", 100, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "size": [3, "x"]})", 3, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "position": {"x": 5, "y": 6}, "x": 1, "y": 2})", 100, 100, 1, 2, {1, 1}, 0},
      {R"({"url": "a", "position": [7], "x": 1})", 100, 100, 7, 0, {1, 1}, 0},
      {R"({"url": "a", "scale": 2})", 100, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "scale": [-2]})", 100, 100, 0, 0, {-2, 1}, 0},
      {R"({"url": "a", "zIndex": 2.5})", 100, 100, 0, 0, {1, 1}, 0},
      {R"({"url": "a", "zIndex": 4294967301})", 100, 100, 0, 0, {1, 1}, 5},
      {R"({"url": "a", "zIndex": -3})", 100, 100, 0, 0, {1, 1}, -3},
  };
  const ImageSourceFactory factory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Read r;
    ASSERT_TRUE(factory.add_to_entity(r.world, r.entity, Json::parse(c.record)));
    const auto* source = r.world.get<ImageSource>(r.entity);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width, c.width);
    EXPECT_EQ(source->height, c.height);
    EXPECT_EQ(source->corner_radius, 0.0f);
    const auto* transform = r.world.get<Transform>(r.entity);
    EXPECT_EQ(transform->position, (varkel_core::Vec2{c.x, c.y}));
    EXPECT_EQ(transform->scale, c.scale);
    EXPECT_EQ(r.world.get<ZIndex>(r.entity)->value, c.z);
    // The box is centred on the origin and leaves out position and scale: 640 × 100 gives (-320,
    // -50) to (320, 50) wherever the image lies.
    EXPECT_EQ(*r.world.get<BoundingBox>(r.entity),
              (BoundingBox{{-c.width / 2, -c.height / 2}, {c.width / 2, c.height / 2}}));
    EXPECT_EQ(r.world.get<EntityType>(r.entity)->kind, "image");
    EXPECT_NE(r.world.get<ElementMarker>(r.entity), nullptr);
  }
}

// A url that is not a string counts as missing. The refusal has to come before anything is put on
// the entity, so the transform is checked as well as the source.
TEST(ImageSourceFactory, MissingUrlInsertsNothing) {
  const ImageSourceFactory factory;
  for (const char* record : {R"({"width": 4, "height": 4})", R"({"url": 3})"}) {
    Read r;
    const auto read = factory.add_to_entity(r.world, r.entity, Json::parse(record));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "Missing image url");
    EXPECT_EQ(r.world.get<Transform>(r.entity), nullptr);
    EXPECT_EQ(r.world.get<ImageSource>(r.entity), nullptr);
  }
}

TEST(ImageSourceFactory, WriterOmitsDefaultsAndRoundTrips) {
  const ImageSourceFactory factory;
  Read r;
  ASSERT_TRUE(factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": "u", "object_key": "k", "filename": "f.png",
                                                                         "width": 30, "height": 20, "x": 4, "y": 5})")));
  // Rotation, scale and zIndex are at their defaults here and must not appear in the record.
  const auto plain = factory.to_value(r.world, r.entity);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, Json::parse(R"({"type": "image.source", "url": "u", "object_key": "k", "filename": "f.png",
                                    "width": 30.0, "height": 20.0, "x": 4.0, "y": 5.0})"));
  Read turned;
  // The same three fields with other values, which must all come back.
  const Json record = Json::parse(R"({"url": "u", "width": 3, "height": 2, "rotation": 0.5, "scale": [2, -1], "zIndex": 7})");
  ASSERT_TRUE(factory.add_to_entity(turned.world, turned.entity, record));
  const auto written = factory.to_value(turned.world, turned.entity);
  EXPECT_EQ((*written)["rotation"], 0.5);
  EXPECT_EQ((*written)["scale"], Json::parse("[2.0, -1.0]"));
  EXPECT_EQ((*written)["zIndex"], 7);
  // The record for sync is the same as the one for saving.
  EXPECT_EQ(factory.to_sync_value(turned.world, turned.entity), written);

  Read bare;
  // An image source without a transform cannot be written, so the result is empty rather than a
  // record with made-up placement.
  bare.world.put(bare.entity, ImageSource{});
  EXPECT_FALSE(factory.to_value(bare.world, bare.entity));
}

// Tells the two ways in apart on an entity that already has an image: add_to_entity keeps the
// standing transform, while set_on_entity moves it if the record names a place.
TEST(ImageSourceFactory, StandingImages) {
  const ImageSourceFactory factory;
  Read r;
  ASSERT_TRUE(factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 1, "y": 2, "zIndex": 3})")));
  // Read again: the transform stands, a missing z index is 0 again.
  ASSERT_TRUE(factory.add_to_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 9, "y": 9})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{1, 2}));
  // Unlike the position, the earlier 3 does not survive the second read.
  EXPECT_EQ(r.world.get<ZIndex>(r.entity)->value, 0);
  // Set by another user's move: the record places it.
  ASSERT_TRUE(factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": "a", "x": 40, "y": 2, "rotation": 1})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{40, 2}));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->rotation, 1.0f);
  // A set record without a placement leaves it where it is.
  ASSERT_TRUE(factory.set_on_entity(r.world, r.entity, Json::parse(R"({"url": "b"})")));
  EXPECT_EQ(r.world.get<Transform>(r.entity)->position, (varkel_core::Vec2{40, 2}));

  ASSERT_TRUE(factory.remove_from_entity(r.world, r.entity));
  EXPECT_EQ(r.world.get<ImageSource>(r.entity), nullptr);
  EXPECT_EQ(r.world.get<Transform>(r.entity), nullptr);
  EXPECT_EQ(r.world.get<ElementMarker>(r.entity), nullptr);
  // A second removal finds nothing to take away and still succeeds.
  EXPECT_TRUE(factory.remove_from_entity(r.world, r.entity));

  Read child;
  const EntityId parent = child.world.spawn_empty();
  // The parent has to be in place before the record is read, since it decides whether the marker
  // is added.
  child.world.put(child.entity, Parent{parent});
  ASSERT_TRUE(factory.add_to_entity(child.world, child.entity, Json::parse(R"({"url": "a"})")));
  // An image inside a parent gets no marker, while the parentless ones in the table above do.
  EXPECT_EQ(child.world.get<ElementMarker>(child.entity), nullptr);
}

}  // namespace
}  // namespace varkel_plugin_image_element::factory
