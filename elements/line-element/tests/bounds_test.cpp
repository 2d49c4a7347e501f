// Line handles and hit tests: the id encoding, which handle wins, tolerances under zoom and
// scale, the label rectangle, and the provider's answers on bound lines.
#include <varkel_plugin_line_element/bounds.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

namespace varkel_plugin_line_element::bounds {
namespace {

using components::LineGap;
using components::LineGeometry;
using components::PolylineGeometry;
using handle_ids::LineHandle;

// Start, End and Middle take 0 to 2, vertices are offset by 3, segments by 0x8000. The large cases
// sit at the range edges: vertex 0x7FFC gives 0x7FFF, the last id before the segments, and segment
// 0x3FFF gives 0xBFFF, the last before the label.
TEST(LineHandleIds, EncodeAndDecode) {
  struct Case {
    LineHandle handle;
    std::uint32_t id;
  };
  const Case cases[] = {
      {LineHandle::start(), 0},           {LineHandle::end(), 1},
      {LineHandle::middle(), 2},          {LineHandle::vertex(0), 3},
      {LineHandle::segment(0), 0x8000},   {LineHandle::label(), 0xC000},
      {LineHandle::segment(5), 0x8005},   {LineHandle::vertex(0x7FFC), 0x7FFF},
      {LineHandle::segment(0x3FFF), 0xBFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.handle.encode(), c.id);
    EXPECT_EQ(LineHandle::decode(c.id), c.handle) << c.id;
  }
  // Ids wider than 16 bits still decode by bit 0x8000: 0x10003 less 3 is vertex 0x10000, while
  // 0x18003 has the bit set and drops just 0x8000, leaving segment 0x10003.
  EXPECT_EQ(LineHandle::decode(0x10003), LineHandle::vertex(0x10000));  // bit 0x8000 clear
  EXPECT_EQ(LineHandle::decode(0x18003), LineHandle::segment(0x10003));
  EXPECT_EQ(LineHandle::decode_kind(0xC000), handle_ids::LineHandleKind::Label);
}

// One line entity about the origin pivot (a child), so local and world agree unless moved.
struct LineFixture {
  VoskWorld world;
  EntityId entity = world.spawn_empty();
  LineElementBoundsProvider provider;
  Transform transform;

  explicit LineFixture(bool child = true) {
    if (child) world.put(entity, varkel_core::components::Parent{world.spawn_empty()});
  }
  template <class T>
  void put(T value) {
    // A failed ASSERT returns from this helper only, so the calling test would carry on without
    // the component.
    ASSERT_TRUE(world.insert(entity, std::move(value)));
  }
  // Needs a geometry to be put first: without a LineGeometry the polyline is dereferenced
  // unchecked. The box is computed anew on each call, so tests may change the geometry between
  // hits.
  BoundingBox local() const {
    if (const auto* l = world.get<LineGeometry>(entity)) return curve::bounds(*l);
    return curve::bounds(*world.get<PolylineGeometry>(entity));
  }
  std::optional<HandleHit> handle(Vec2 p, float zoom = 1.0f) const {
    return provider.hit_test_handle(transform, local(), world, entity, p, zoom);
  }
  bool hits(Vec2 p, float zoom = 1.0f) const {
    return provider.hit_test_geometry(transform, local(), world, entity, p, zoom);
  }
};

PolylineGeometry poly(std::vector<Vec2> points) {
  PolylineGeometry p;
  p.points = std::move(points);
  return p;
}

LineGeometry line(Vec2 a, Vec2 b) {
  LineGeometry l;
  l.start = a;
  l.end = b;
  return l;
}

TEST(LineHandleHit, StartWinsOverTheLabelAndTheLabelOverSegmentsAndMiddles) {
  LineFixture f;
  f.put(poly({{0, 0}, {100, 0}, {100, 100}}));
  f.put(LineGap{20, 10, EntityId{7, 1}, 0.25f, 0.0f});  // centre (50, 0), label half size 24 x 14
  const auto start = f.handle({8, 0});  // within 10 of Start and inside the label rectangle
  ASSERT_TRUE(start);
  EXPECT_EQ(start->handle_id, 0u);
  EXPECT_EQ(start->flags, 1u);
  const auto label = f.handle({52, 3});  // the middle of segment 0 is (50, 0), inside the label
  ASSERT_TRUE(label);
  EXPECT_EQ(label->handle_id, 0xC000u);
  EXPECT_EQ(label->flags, 9u);
  EXPECT_EQ(label->position, (Vec2{50, 0}));
  EXPECT_EQ(f.handle({100, 52})->handle_id, 0x8001u);  // segment 1 middle, outside the label
  // 2.8 from the corner (100, 0), and vertex 1 encodes as 1 + 3.
  EXPECT_EQ(f.handle({98, 2})->handle_id, 4u);         // Vertex(1)
  EXPECT_FALSE(f.handle({70, 30}));

  // The label without a label entity is no handle.
  LineFixture bare;
  bare.put(line({0, 0}, {100, 0}));
  bare.put(LineGap{20, 10, std::nullopt, 0.25f, 0.0f});
  // (25, 12) would fall in a label rectangle centred on (25, 0), yet it is about 27.7 from both
  // Start and Middle, so a hit here could come only from the label.
  EXPECT_FALSE(bare.handle({25, 12}));
  EXPECT_EQ(bare.handle({52, 0})->handle_id, 2u);  // Middle
}

TEST(LineHandleHit, PolylineShapesOfferTheirHandles) {
  // A single point has no segments but still offers Start.
  LineFixture one;
  one.put(poly({{5, 5}}));
  EXPECT_EQ(one.handle({6, 6})->handle_id, 0u);
  EXPECT_FALSE(one.handle({30, 30}));

  LineFixture ortho;
  auto route = poly({{0, 0}, {100, 0}, {100, 100}});
  route.orthogonal = true;
  ortho.put(route);
  // Another handle may answer at the corner, as long as it is not Vertex(1); the next check asks
  // for none at all.
  EXPECT_FALSE(ortho.handle({100, 0}).has_value() && ortho.handle({100, 0})->handle_id == 4u);
  EXPECT_FALSE(ortho.handle({98, 2}));  // no Vertex(1) on an orthogonal route

  LineFixture marked;
  // The probes below lie exactly on Start, which would otherwise win, so each miss is due to the
  // marker component alone.
  marked.put(poly({{0, 0}, {100, 0}}));
  marked.put(components::LineElementNoSelection{});
  EXPECT_FALSE(marked.handle({0, 0}));
  LineFixture locked;
  locked.put(poly({{0, 0}, {100, 0}}));
  locked.put(varkel_core::components::NonSelectable{});
  EXPECT_FALSE(locked.handle({0, 0}));
}

TEST(LineHandleHit, NoVertexOrSegmentHandleBeyondTheLastSafeIndex) {
  std::vector<Vec2> points;
  // Runs to 0x4002 so that vertex and segment 0x4000 are both interior. Spacing of 100 puts
  // vertices and segment middles 50 apart, well outside each other's radius of 10, and the
  // coordinates stay small enough to be exact as floats.
  for (int i = 0; i <= 0x4002; ++i) points.push_back({static_cast<float>(i) * 100.0f, 0});
  LineFixture f;
  f.put(poly(points));
  // Segment(0x4000) would encode as the label id, Vertex(0x4000) is past the range too.
  EXPECT_FALSE(f.handle({0x4000 * 100.0f + 50.0f, 0}));
  EXPECT_FALSE(f.handle({0x4000 * 100.0f, 0}));
  EXPECT_EQ(f.handle({0x3FFF * 100.0f + 50.0f, 0})->handle_id, 0xBFFFu);
  EXPECT_EQ(f.handle({0x3FFF * 100.0f, 0})->handle_id, 0x3FFFu + 3);
}

TEST(LineHandleHit, RadiusIsInLocalUnitsAndTheZoomIsClamped) {
  LineFixture f;
  // Long enough that Middle and End stay out of reach of the 1000 unit radius. Without the clamp,
  // zoom 0.001 would give 10000 and the miss at 1001 would become a hit.
  f.put(line({0, 0}, {100000, 0}));
  EXPECT_EQ(f.handle({0, 999}, 0.001f)->handle_id, 0u);  // 10 / 0.01
  EXPECT_FALSE(f.handle({0, 1001}, 0.001f));
  // The point is taken back to local space before measuring: 19 becomes 9.5 and hits, 21 becomes
  // 10.5 and misses.
  f.transform.scale = {2, 2};
  EXPECT_EQ(f.handle({0, 19}, 1.0f)->handle_id, 0u);  // 10 local units, 20 board units
  EXPECT_FALSE(f.handle({0, 21}, 1.0f));
}

TEST(LineGeometryHit, StrokeAndToleranceAlongStraightAndCurvedLines) {
  LineFixture f;
  auto l = line({0, 0}, {100, 0});
  l.thickness = 4;
  f.put(l);
  // The reach is 8 divided by the zoom, plus half the thickness of 4.
  EXPECT_TRUE(f.hits({50, 10}));  // 8 + 2
  EXPECT_FALSE(f.hits({50, 10.5f}));
  EXPECT_TRUE(f.hits({50, 18}, 0.5f));  // 16 + 2
  EXPECT_FALSE(f.hits({50, 18.5f}, 0.5f));
  // The same reach of 10 applies past the ends, so 11 beyond the start misses.
  EXPECT_FALSE(f.hits({-11, 0}));

  LineFixture curved;
  curved.put(poly({{0, 0}, {100, 0}}));
  auto* p = curved.world.get_mut<PolylineGeometry>(curved.entity);
  // Handles are offsets from their own points, so the control points are (0, 100) and (100, 100).
  // Halfway along, the cubic reaches three quarters of 100, which is 75: a probe at 80 is 5 away,
  // while the chord's middle is far off the curve.
  p->handles = components::HandleList{{std::nullopt, Vec2{0, 100}}, {Vec2{0, 100}, std::nullopt}};
  EXPECT_TRUE(curved.hits({50, 80}));  // the arc tops out at 75
  EXPECT_FALSE(curved.hits({50, 0}));
  LineFixture empty;
  // One point makes no segment, so there is no stroke to hit.
  empty.put(poly({{0, 0}}));
  EXPECT_FALSE(empty.hits({0, 0}));
}

TEST(LineBoundsProvider, PivotBoxesAndBoundEnds) {
  LineFixture f(false);  // top level: the pivot is the centre of the bounds
  f.put(line({0, 0}, {100, 0}));
  f.transform = Transform{{10, 10}, {1, 1}, static_cast<float>(M_PI / 2), 0};
  // The pivot lands at (60, 10) on the board. A quarter turn about it swaps the half extents 51.5
  // and 1.5, giving x 60 ± 1.5 and y 10 ± 51.5.
  const BoundingBox local = f.local();  // (-1.5, -1.5) .. (101.5, 1.5), centre (50, 0)
  const BoundingBox w = f.provider.world_bounds(f.transform, local);
  EXPECT_NEAR(w.min.x, 58.5f, 1e-3f);
  EXPECT_NEAR(w.max.x, 61.5f, 1e-3f);
  EXPECT_NEAR(w.min.y, -41.5f, 1e-3f);
  EXPECT_NEAR(w.max.y, 61.5f, 1e-3f);
  // On the far edge of the turned box: edges count.
  EXPECT_TRUE(f.provider.hit_test(f.transform, local, {60, 61.5f}));
  // Turning back about the pivot, (60, 50) is local (90, 0), on the line.
  EXPECT_TRUE(f.hits({60, 50}));
  EXPECT_EQ(f.provider.rotation_pivot(f.transform, local), (Vec2{60, 10}));
  // Selection bounds leave the rotation out: the local box is only shifted by (10, 10).
  EXPECT_EQ(f.provider.selection_bounds(f.transform, local).bounds, (BoundingBox{{8.5f, 8.5f}, {111.5f, 11.5f}}));

  EXPECT_TRUE(f.provider.allow_translate(f.world, f.entity));
  // A binding with neither end set does not pin the line; the single bound end set below is enough
  // to refuse moving, resizing and the multi-selection frame.
  f.put(binding::LineBinding{});
  EXPECT_TRUE(f.provider.allow_translate(f.world, f.entity));
  f.world.get_mut<binding::LineBinding>(f.entity)->end = binding::LineBindingEnd{EntityId{3, 1}};
  EXPECT_FALSE(f.provider.allow_translate(f.world, f.entity));
  EXPECT_FALSE(f.provider.include_in_multi_selection_frame(f.world, f.entity));
  EXPECT_FALSE(f.provider.allow_resize_transform(f.world, f.entity));
  EXPECT_FALSE(f.provider.handle_edit_marks_entity_changed(handle_ids::kLabelId));
  EXPECT_TRUE(f.provider.handle_edit_marks_entity_changed(0));  // Start

  varkel_core::preview::PreviewState preview;
  EXPECT_FALSE(f.provider.preserve_connector_overlays(preview));
  // The snap entry alone keeps the connector overlays, so clearing the handle preview must remove
  // it or they would stay after the edit.
  preview.set_custom(kLineSnapKey, 1);
  EXPECT_TRUE(f.provider.preserve_connector_overlays(preview));
  f.provider.clear_handle_edit_preview(preview);
  EXPECT_FALSE(f.provider.preserve_connector_overlays(preview));
}

}  // namespace
}  // namespace varkel_plugin_line_element::bounds
