// The "freedraw.stroke" record read and written, and the stroke's bounds answers.
#include <varkel_plugin_freedraw/factory.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_freedraw/bounds.hpp>

namespace varkel_plugin_freedraw::factory {
namespace {

using components::FreedrawColor;
using components::FreedrawGeometry;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

// Dereferences the result unchecked, so it takes only text that is valid JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// Three points are the fewest a record may have, so in read() the colour alone decides between
// success and failure.
constexpr const char* kTriangle = R"([[0, 0], [10, 0], [0, 10]])";

// The colour is spliced in as raw JSON text: a string has to bring its own quotes, as in
// R"("#FF8000")".
std::expected<FreedrawGeometry, ComponentError> read(std::string_view color) {
  return read_geometry(parse(std::string(R"({"points": )") + kTriangle + R"(, "color": )" + std::string(color) + "}"));
}

TEST(FreedrawRecord, Refusals) {
  // Folds both outcomes into one text, "read" for success, so that a single comparison also shows
  // the message when it is the wrong one.
  const auto text = [](const Json& record) {
    const auto read = read_geometry(record);
    return read ? std::string("read") : read.error().text;
  };
  // "x" is no point and [5] has no y, which leaves two points of the four items.
  EXPECT_EQ(text(parse(R"({"points": [[0, 0], [10, 0], "x", [5]]})")), "freedraw.stroke requires at least 3 points");
  EXPECT_EQ(text(parse(R"({"points": {}})")), "freedraw.stroke requires at least 3 points");
  EXPECT_EQ(text(parse(R"({})")), "freedraw.stroke requires at least 3 points");
  // A point beyond the float range is dropped, and counts as missing.
  EXPECT_EQ(text(parse(R"({"points": [[0, 0], [1e39, 0], [0, 10]]})")), "freedraw.stroke requires at least 3 points");
  // The point at 1e39 is dropped but three others remain, and the third number of [5, 5, 9] does
  // no harm.
  EXPECT_EQ(text(parse(R"({"points": [[0, 0], [1e39, 0], [0, 10], [5, 5, 9]]})")), "read");
  // Refused are text without digits, a leading space, nine digits (0x1FFFFFFFF needs 33 bits) and
  // a colour name.
  for (const char* bad : {R"("#")", R"("")", R"(" ff0000")", R"("#1FFFFFFFF")", R"("red")"}) {
    EXPECT_EQ(read(bad).error().text, "Invalid hex color") << bad;
  }
  // A longer list is refused before its points are read (10,000,000 items alike).
  Json huge{{"points", Json::array()}};
  // resize fills the list with nulls. At exactly kMaxPoints the count check passes and the record
  // fails only for having no usable point; one more item changes the error, so the limit is
  // inclusive.
  huge["points"].get_ref<Json::array_t&>().resize(kMaxPoints);
  EXPECT_EQ(text(huge), "freedraw.stroke requires at least 3 points");
  huge["points"].push_back(nullptr);
  EXPECT_EQ(text(huge), "freedraw.stroke holds more than 250000 points");
}

TEST(FreedrawRecord, Colours) {
  // Text loses all its leading # signs and is read as one number whose low 24 bits are the colour:
  // "#11FF8000" drops the 11 and "+ff" is pure blue. In objects and lists a missing or non-number
  // channel is 0 and a missing alpha is 1. Any other kind of value gives opaque black.
  const std::pair<const char*, FreedrawColor> cases[] = {
      {R"("#FF8000")", {1, 128.0f / 255.0f, 0, 1}},
      {R"("##ff8000")", {1, 128.0f / 255.0f, 0, 1}},
      {R"("#11FF8000")", {1, 128.0f / 255.0f, 0, 1}},
      {R"("+ff")", {0, 0, 1, 1}},
      {R"({"r": 1})", {1, 0, 0, 1}},
      {R"([0.2])", {0.2f, 0, 0, 1}},
      {R"([0.2, "x", 0.5, 0.25, 9])", {0.2f, 0, 0.5f, 0.25f}},
      {"7", {0, 0, 0, 1}},
      {"null", {0, 0, 0, 1}},
  };
  for (const auto& [color, expected] : cases) {
    const auto geometry = read(color);
    ASSERT_TRUE(geometry) << color;
    EXPECT_EQ(geometry->color, expected) << color;
  }
}

TEST(FreedrawRecord, ReadWriteAndPlacement) {
  VoskWorld world;
  const FreedrawGeometryFactory factory;
  const EntityId stroke = world.spawn_empty();
  ASSERT_TRUE(factory.add_to_entity(world, stroke, parse(R"({"points": [[1, 2], [11, 2], [1, 12.5]], "color": "#00ff00"})")));
  const auto* geometry = world.get<FreedrawGeometry>(stroke);
  ASSERT_NE(geometry, nullptr);
  // The box is derived from the points: x from 1 to 11, y from 2 to 12.5.
  EXPECT_EQ(*world.get<BoundingBox>(stroke), (BoundingBox{{1, 2}, {11, 12.5f}}));
  EXPECT_EQ(*world.get<Transform>(stroke), Transform{});
  EXPECT_EQ(*world.get<ZIndex>(stroke), (ZIndex{0, 1}));
  EXPECT_EQ(world.get<varkel_core::components::EntityType>(stroke)->kind, "freedraw");
  // The written record holds the type, points and colour, with the hex text now a list of four
  // channels; placement and z are not in it.
  const Json written = *factory.to_value(world, stroke);
  EXPECT_EQ(written, parse(R"({"type": "freedraw.stroke", "points": [[1.0, 2.0], [11.0, 2.0], [1.0, 12.5]],
                               "color": [0.0, 1.0, 0.0, 1.0]})"));
  // Exact equality holds through the round trip, as 12.5 and the other values have exact binary
  // forms.
  EXPECT_EQ(*read_geometry(written), *geometry);

  // A placed entity keeps its placement and z; removal leaves the kind alone.
  const EntityId placed = world.spawn_empty();
  const Transform moved{{5, 5}, {2, 2}, 1.0f};
  ASSERT_TRUE(world.insert(placed, moved));
  // Inserted before the factory runs, so that the record's z of 40 meets a ZIndex that is already
  // there and loses to it.
  ASSERT_TRUE(world.insert(placed, ZIndex{7, 2}));
  ASSERT_TRUE(factory.add_to_entity(world, placed, parse(R"({"points": [[0, 0], [1, 0], [0, 1]], "z": 40})")));
  EXPECT_EQ(*world.get<Transform>(placed), moved);
  EXPECT_EQ(*world.get<ZIndex>(placed), (ZIndex{7, 2}));
  ASSERT_TRUE(factory.remove_from_entity(world, placed));
  EXPECT_EQ(world.get<FreedrawGeometry>(placed), nullptr);
  EXPECT_EQ(world.get<Transform>(placed), nullptr);
  EXPECT_NE(world.get<varkel_core::components::EntityType>(placed), nullptr);
  // After the removal the factory places the entity anew, and this time the record's 40 is taken.
  ASSERT_TRUE(factory.add_to_entity(world, placed, parse(R"({"points": [[0, 0], [1, 0], [0, 1]], "zIndex": 40})")));
  EXPECT_EQ(*world.get<ZIndex>(placed), (ZIndex{40, 1}));
  // Removing from an entity the world never spawned counts as success.
  EXPECT_TRUE(factory.remove_from_entity(world, EntityId{999, 9}));
}

TEST(FreedrawBounds, TransformsAboutTheBoxCentre) {
  const Transform turned{{10, 20}, {2, 3}, std::numbers::pi_v<float> / 2};
  const Vec2 pivot{5, 5};
  // Relative to the pivot the point is (2, 0); scaling gives (4, 0), the quarter turn (0, 4),
  // adding the pivot (5, 9) and the translation (15, 29).
  const Vec2 world = bounds::transform_point(turned, {7, 5}, pivot);
  EXPECT_NEAR(world.x, 15, 1e-5);
  EXPECT_NEAR(world.y, 29, 1e-5);
  // The inverse has to undo these steps in reverse order, translation first and scale last.
  const Vec2 back = bounds::inverse_transform_point(turned, world, pivot);
  EXPECT_NEAR(back.x, 7, 1e-5);
  EXPECT_NEAR(back.y, 5, 1e-5);
  // An axis scaled to nothing is left undivided rather than divided by zero.
  const Transform flat{{0, 0}, {0, 2}, 0};
  // Relative to the pivot the point is (3, 4). x keeps its 3 because its scale is 0, y becomes 4 /
  // 2 = 2, and adding the pivot gives (8, 7).
  const Vec2 local = bounds::inverse_transform_point(flat, {8, 9}, pivot);
  EXPECT_EQ(local, (Vec2{8, 7}));
}

// The outline goes round the outer square, crosses to (30, 30), goes round the inner one and
// closes back to (0, 0). The crossing is travelled both ways and so encloses nothing.
TEST(FreedrawBounds, HitsTheOutlineAndNearIt) {
  VoskWorld world;
  const EntityId stroke = world.spawn_empty();
  // A square ring drawn as one outline: the hole is outside by the even-odd rule.
  ASSERT_TRUE(FreedrawGeometryFactory{}.add_to_entity(
      world, stroke,
      parse(R"({"points": [[0, 0], [100, 0], [100, 100], [0, 100], [0, 0], [30, 30], [30, 70], [70, 70], [70, 30], [30, 30]]})")));
  const bounds::FreedrawBoundsProvider provider;
  const BoundingBox local = *world.get<BoundingBox>(stroke);
  const auto hit = [&](Vec2 p, float zoom, const Transform& t = {}) {
    return provider.hit_test_geometry(t, local, world, stroke, p, zoom);
  };
  EXPECT_TRUE(hit({10, 50}, 1));    // inside the ring, far from its edges
  // The middle of the hole is 20 from the nearest edge, so the tolerance cannot turn it into a
  // hit.
  EXPECT_FALSE(hit({50, 50}, 1));   // the hole
  EXPECT_TRUE(hit({104, 50}, 1));   // 4 outside: within 5
  EXPECT_FALSE(hit({106, 50}, 1));
  EXPECT_TRUE(hit({109, 50}, 0.5f));  // 10 at zoom 0.5
  EXPECT_FALSE(hit({106, 50}, 4));  // still 5 at zoom 4
  // Scaled by 2 about the box centre: the outline reaches 150.
  EXPECT_TRUE(hit({148, 50}, 1, Transform{{0, 0}, {2, 2}, 0}));
  // The centre (50, 50) stays put and each half side of 50 doubles to 100, giving -50 to 150.
  EXPECT_EQ(provider.world_bounds(Transform{{0, 0}, {2, 2}, 0}, local), (BoundingBox{{-50, -50}, {150, 150}}));
  // The pivot is the box centre moved by the translation, (50 + 3, 50 + 4); scale and rotation
  // leave it where it is.
  EXPECT_EQ(provider.rotation_pivot(Transform{{3, 4}, {2, 2}, 1}, local), (Vec2{53, 54}));
  const auto selection = provider.selection_bounds(Transform{{3, 4}, {2, 0.5f}, 1}, local);
  // The bounds are scaled but not turned, with the rotation given beside them: 53 plus or minus
  // 100 across, and 54 plus or minus 25 down.
  EXPECT_EQ(selection.bounds, (BoundingBox{{-47, 29}, {153, 79}}));
  EXPECT_EQ(selection.rotation, 1.0f);
}

}  // namespace
}  // namespace varkel_plugin_freedraw::factory
