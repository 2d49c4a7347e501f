// Text areas per kind and the database cylinder's ring children.
#include <varkel_plugin_shape/db_rings.hpp>
#include <varkel_plugin_shape/text_area.hpp>

#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape/components.hpp>

namespace varkel_plugin_shape {
namespace {

using components::DbTopRing;
using text_area::TextArea;
using varkel_core::components::Parent;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// The tolerance matches expected values written to two decimals, such as 70.71 for a circle of
// radius 50, whose inscribed square has sides of 70.7107.
void expect_area(const TextArea& actual, const TextArea& expected) {
  EXPECT_NEAR(actual.width, expected.width, 0.01f);
  EXPECT_NEAR(actual.height, expected.height, 0.01f);
  EXPECT_NEAR(actual.offset_x, expected.offset_x, 0.01f);
  EXPECT_NEAR(actual.offset_y, expected.offset_y, 0.01f);
}

// Covers both ways of finding the room for text: inside the outline, and from the bounds with a
// second argument that shrinks the area for some kinds.
TEST(ShapeTextArea, InscribedAndBoundsAreas) {
  struct Case {
    TextArea actual;
    TextArea expected;
  };
  // Rectangles lose 24 per axis, so 100 by 40 leaves 76 by 16 and 20 by 20 stops at 0 instead of
  // going negative. The two arrows differ only in the sign of the offset. The speech bubble keeps
  // its 80 high body less 2, centred 10 above the middle, while star and cloud are given 7 and
  // keep areas of their own.
  const Case cases[] = {
      {text_area::inscribed_text_layout(Geometry::circle(50)), {70.71f, 67.18f, 0, 0}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::Rect, 100, 40)), {76, 16, 0, 0}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::Rect, 20, 20)), {0, 0, 0, 0}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::ArrowRight, 200, 100)), {140, 42, -25, 0}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::ArrowLeft, 200, 100)), {140, 42, 25, 0}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::Db, 100, 100)), {60, 44, 0, 18}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::Db, 100, 300)), {60, 132, 0, 54}},
      {text_area::inscribed_text_layout(Geometry::sized(ShapeKind::Cross, 100, 50)), {19, 19, 0, 0}},
      {text_area::bounds_text_layout(Geometry::sized(ShapeKind::SpeechBubble, 100, 100), 2), {98, 78, 0, -10}},
      {text_area::bounds_text_layout(Geometry::sized(ShapeKind::Star, 100, 100), 7), {100, 100, 0, 0}},
      {text_area::bounds_text_layout(Geometry::sized(ShapeKind::Cloud, 100, 100), 7), {113, 86, 0, 0}},
      {text_area::bounds_text_layout(Geometry::sized(ShapeKind::Rect, 1, 100), 2), {0, 98, 0, 0}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The rows have no names, so the index tells which one failed.
    SCOPED_TRACE(i);
    expect_area(cases[i].actual, cases[i].expected);
  }
}

// A world with one shape entity to hang rings on. The world must be declared before the shape,
// whose initialiser spawns into it.
struct RingWorld {
  varkel_core::world::VoskWorld world;
  varkel_core::entity::EntityId shape = world.spawn(varkel_core::components::Transform{});
  Geometry db = Geometry::sized(ShapeKind::Db, 100, 100);

  // Static so that case tables can build strokes without a world; dashed so that tests can see
  // dash lengths.
  static PolylineGeometry stroke(float thickness = 2.0f, float alpha = 1.0f) {
    PolylineGeometry line;
    line.thickness = thickness;
    line.color = {0.2f, 0.3f, 0.4f, alpha};
    line.pattern = LineElementPattern::Dashed;
    return line;
  }
  // Finds rings through their parent, so children of other entities do not count. The order is
  // that of the world's iteration, and tests must not rely on it.
  std::vector<varkel_core::entity::EntityId> rings() {
    std::vector<varkel_core::entity::EntityId> out;
    world.each<Parent, DbTopRing>([&](auto e, const Parent& p, const DbTopRing&) {
      if (p.entity == shape) out.push_back(e);
    });
    return out;
  }
};

TEST(ShapeDbRings, ThreeArcsBelowTheTop) {
  RingWorld w;
  PolylineGeometry solid = RingWorld::stroke();
  solid.pattern = LineElementPattern::Solid;
  db_rings::sync_db_top_ring_children(w.world, w.shape, w.db, &solid, 1, 1);
  const auto rings = w.rings();
  ASSERT_EQ(rings.size(), 3u);
  // The box spans -50 to 50. A cap height of 15 times 1.2, 1.42 and 1.64 gives 18, 21.3 and 24.6
  // below the top, hence these values.
  const float centres[] = {-32.0f, -28.7f, -25.4f};
  for (const auto ring : rings) {
    // The ring's own index picks the expected centre, whatever order the rings come in.
    const auto index = w.world.get<DbTopRing>(ring)->index;
    const auto* line = w.world.get<PolylineGeometry>(ring);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->points.size(), 3u);
    // Half the width, 50, less the inset of 1.5.
    EXPECT_NEAR(line->points[0].x, -48.5f, 1e-4f);
    EXPECT_NEAR(line->points[0].y, centres[index], 1e-4f);
    EXPECT_NEAR(line->points[1].y - line->points[0].y, 13.5f, 1e-4f);  // ry
    EXPECT_FALSE(line->closed);
    EXPECT_TRUE(line->joint_rounded);
    EXPECT_TRUE(line->shape_outline);
    EXPECT_EQ(line->color, solid.color);
    EXPECT_NE(w.world.get<varkel_core::components::PreviewParentOnly>(ring), nullptr);
    EXPECT_EQ(w.world.get<varkel_core::components::LocalZ>(ring)->value, 1u);
  }
}

// Each case starts with three visible rings and then changes one condition; any one of them must
// remove all three.
TEST(ShapeDbRings, RingsGoWhenNothingShowsThem) {
  struct Case {
    const char* name;
    Geometry geometry;
    // Empty stands for a shape without a stroke and is passed on as a null pointer.
    std::optional<PolylineGeometry> stroke;
  };
  const Case cases[] = {
      {"kind changed", Geometry::sized(ShapeKind::Rect, 100, 100), RingWorld::stroke()},
      {"no stroke", Geometry::sized(ShapeKind::Db, 100, 100), std::nullopt},
      {"transparent", Geometry::sized(ShapeKind::Db, 100, 100), RingWorld::stroke(2, 0)},
      {"zero width", Geometry::sized(ShapeKind::Db, 100, 100), RingWorld::stroke(0, 1)},
      {"too small", Geometry::sized(ShapeKind::Db, 2, 100), RingWorld::stroke(2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingWorld w;
    const PolylineGeometry visible = RingWorld::stroke();
    db_rings::sync_db_top_ring_children(w.world, w.shape, w.db, &visible, 1, 1);
    // Without this check the test would also pass if no ring had ever been made.
    ASSERT_EQ(w.rings().size(), 3u);
    db_rings::sync_db_top_ring_children(w.world, w.shape, c.geometry, c.stroke ? &*c.stroke : nullptr, 1, 1);
    EXPECT_TRUE(w.rings().empty());
  }
}

// A sync must repair a broken set of children: one ring for each index from 0 to 2, reusing
// existing entities instead of spawning new ones.
TEST(ShapeDbRings, DuplicateIndicesBecomeOneUpdatedChild) {
  RingWorld w;
  const PolylineGeometry thin = RingWorld::stroke(2);
  db_rings::sync_db_top_ring_children(w.world, w.shape, w.db, &thin, 1, 1);
  const auto before = w.rings();
  // A merge of two edits left a second ring 0 and a ring of an index that does not exist.
  w.world.spawn(varkel_core::components::Transform{}, Parent{w.shape}, DbTopRing{0}, PolylineGeometry{});
  w.world.spawn(varkel_core::components::Transform{}, Parent{w.shape}, DbTopRing{7}, PolylineGeometry{});
  const PolylineGeometry thick = RingWorld::stroke(6);
  db_rings::sync_db_top_ring_children(w.world, w.shape, w.db, &thick, 1, 1);
  const auto after = w.rings();
  ASSERT_EQ(after.size(), 3u);
  // All three first rings survive and the total is three, so the extra two are the ones removed.
  for (const auto ring : before) {
    EXPECT_TRUE(w.world.contains(ring));
    EXPECT_FLOAT_EQ(w.world.get<PolylineGeometry>(ring)->thickness, 6.0f);
    // The dash follows the new stroke: 72 is twelve times the thickness of 6.
    EXPECT_FLOAT_EQ(w.world.get<PolylineGeometry>(ring)->dash_length, 72.0f);
  }
  // Removal works on its own as well, without a geometry or stroke to compare.
  db_rings::remove_db_top_ring_children(w.world, w.shape);
  EXPECT_TRUE(w.rings().empty());
}

}  // namespace
}  // namespace varkel_plugin_shape
