// Line handle edits driven as the select tool drives them: pick the handle, preview each
// move (keeping the preview point), apply on release, clear. Ends bind where they are
// dropped, a middle bends a line into a polyline, orthogonal legs slide or jog, labels
// slide, and bound lines have their transforms baked.
#include <varkel_plugin_line_element/handle_edit.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/bounds.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::handle_edit {
namespace {

using binding::LineBinding;
using binding::LineBindingEnd;
using binding_snap::LineHandleSnapPreview;
using components::LineGap;
using components::LineGeometry;
using components::PolylineGeometry;
using handle_ids::LineHandle;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Connectable;
using varkel_core::components::Transform;
using varkel_core::preview::Dot;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using Points = std::vector<Vec2>;

// Encoded handles: 0 is the start, 2 the middle and 0xC000 the label. The end is handle 1, written
// as a plain literal where a test drags it.
constexpr std::uint32_t kStart = 0, kMiddle = 2, kLabel = 0xC000;

// Compares each axis on its own with an absolute tolerance, for points that went through rotation,
// scaling or a curve split and so can't be expected to match bit for bit.
void expect_near(Vec2 a, Vec2 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

// One line entity with the world, preview state and provider that an edit needs. Tests fill it
// with put_line and target, then either call preview_to and look at the snap record and overlays,
// or call drag and look at the components and queued actions.
struct Board {
  VoskWorld world;
  PreviewState preview;
  bounds::LineElementBoundsProvider provider;
  // Spawned from world while the members are initialised in declaration order, so world has to
  // stay declared above it.
  EntityId line = world.spawn_empty();

  // Gives the line its geometry, the bounds computed from that geometry and a transform.
  // ASSERT_TRUE returns from the enclosing function, so a failed insert ends put_line only, not
  // the test that called it.
  template <class G>
  void put_line(G geometry, Transform transform = {}) {
    // Computed first, because the insert below moves the geometry away.
    const BoundingBox box = curve::bounds(geometry);
    ASSERT_TRUE(world.insert(line, std::move(geometry)));
    ASSERT_TRUE(world.insert(line, box));
    ASSERT_TRUE(world.insert(line, transform));
  }
  // A connectable element centred at `at`, 100 × 100 unless told.
  EntityId target(Vec2 at, std::optional<Geometry> geometry = std::nullopt, float half = 50.0f) {
    const EntityId e = world.spawn_empty();
    world.put(e, Connectable{});
    // The box is centred on the local origin, so the position is also the centre on the board. At
    // {300, 0} the default box spans 250 to 350 in x and -50 to 50 in y.
    world.put(e, BoundingBox{{-half, -half}, {half, half}});
    Transform t;
    t.position = at;
    world.put(e, t);
    // Without a geometry the element is just a box; with one, the snap can follow the shape's real
    // outline.
    if (geometry) world.put(e, *geometry);
    return e;
  }
  // Runs one pointer move without releasing. The provider may answer with a point other than the
  // pointer, for example {300, 50} for a pointer at {300, 60} next to a bindable side, and that
  // answer is what callers get back.
  Vec2 preview_to(std::uint32_t handle, Vec2 point, float zoom = 1.0f) {
    const Vec2 q = provider.preview_handle_edit(handle, world, line, preview, point, zoom);
    // The stored record carries the adjusted point, not the raw pointer, and stays in place until
    // drag removes it.
    preview.set_custom(varkel_core::preview::kHandleEditPreviewKey,
                       varkel_core::components::handles::HandleEditPreview{line, handle, q});
    return q;
  }
  // Down, one move, up.
  bool drag(std::uint32_t handle, Vec2 to, float zoom = 1.0f) {
    const Vec2 q = preview_to(handle, to, zoom);
    // The release applies the point the preview returned, and does so while the preview state is
    // still filled. Both clean-up calls come afterwards.
    const bool changed = provider.apply_handle_edit(handle, world, line, preview, q);
    preview.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
    provider.clear_handle_edit_preview(preview);
    return changed;
  }
  // The snap record written by the last preview_to. Tests read it after a preview without a
  // release, since drag ends by clearing the edit's preview.
  const LineHandleSnapPreview& snap() const {
    const auto* record = preview.get_custom<LineHandleSnapPreview>(bounds::kLineSnapKey);
    EXPECT_NE(record, nullptr);
    return *record;
  }
  // Picks the dots out of the mixed overlay primitives and keeps their order, which lets a test
  // match each dot to a side by its index.
  std::vector<Dot> markers() const {
    std::vector<Dot> dots;
    for (const auto& primitive : preview.overlays) {
      if (const auto* dot = std::get_if<Dot>(&primitive)) dots.push_back(*dot);
    }
    return dots;
  }
  // The actions queued so far, summed over all edits on this board. The resource may not exist
  // while nothing has been queued; the static empty vector then gives the returned reference
  // something to refer to.
  const std::vector<Json>& actions() const {
    static const std::vector<Json> none;
    const auto* pending = world.resource<varkel_core::world_commit::PendingWorldCommit>();
    return pending != nullptr ? pending->actions : none;
  }
};

// Sets the two ends only. A test that needs a curve adds ctrl1 and ctrl2 to the result itself.
LineGeometry straight(Vec2 a, Vec2 b) {
  LineGeometry l;
  l.start = a;
  l.end = b;
  return l;
}

PolylineGeometry route(Points points, bool orthogonal) {
  PolylineGeometry p;
  p.points = std::move(points);
  p.orthogonal = orthogonal;
  return p;
}

// Three legs: horizontal at y = 0, vertical at x = 100, horizontal at y = 100. Segment 1 has a
// neighbour on both sides, while segment 0 touches the route's start.
const Points kStep{{0, 0}, {100, 0}, {100, 100}, {200, 100}};

// ---- handle edits ----

TEST(LineHandleEdit, StraightMiddleBecomesAThreePointPolyline) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  ASSERT_TRUE(b.drag(kMiddle, {50, 40}));
  // The release swaps the component: the line geometry is gone and a polyline takes its place on
  // the same entity, so a reference to the old component must not be kept across the drag.
  EXPECT_EQ(b.world.get<LineGeometry>(b.line), nullptr);
  const auto* p = b.world.get<PolylineGeometry>(b.line);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->points, (Points{{0, 0}, {50, 40}, {100, 0}}));
  EXPECT_FALSE(p->handles);
  EXPECT_TRUE(p->user_routed);
  EXPECT_FALSE(p->auto_smooth);
  // The stored box must be refreshed along with the points, since it also supplies the centre that
  // the line's transform turns and scales about.
  EXPECT_EQ(*b.world.get<BoundingBox>(b.line), curve::bounds(*p));
}

TEST(LineHandleEdit, CurvedMiddlePassesThroughThePointWithSplitHandlesStored) {
  Board b;
  auto curve = straight({0, 0}, {100, 0});
  // With these controls the curve's middle is at x = (3·30 + 3·70 + 100) / 8 = 50 and y = (3·60 +
  // 3·60) / 8 = 45, so the drag to {50, 70} lifts it by 25.
  curve.ctrl1 = Vec2{30, 60};
  curve.ctrl2 = Vec2{70, 60};
  b.put_line(curve);
  ASSERT_TRUE(b.drag(kMiddle, {50, 70}));
  const auto& p = *b.world.get<PolylineGeometry>(b.line);
  EXPECT_EQ(p.points, (Points{{0, 0}, {50, 70}, {100, 0}}));
  EXPECT_TRUE(p.auto_smooth);
  ASSERT_TRUE(p.handles);
  // Handles are offsets from their own point. Lifting the middle by 25 raises both controls by
  // 33.33, to {30, 93.33} and {70, 93.33}; splitting that cubic at its half then gives the handles
  // below.
  const auto& h = *p.handles;
  // Controls raised by (70 - 45) / 0.75 so that the curve's middle is the point.
  expect_near(*h[0].out_handle, {15, 46.666667f});
  // Halfway from the raised control {70, 93.33} to the end {100, 0} is {85, 46.67}, which is {-15,
  // 46.67} as seen from the end.
  expect_near(*h[2].in_handle, {-15, 46.666667f});
  // Halfway between {15, 46.67} and the controls' midpoint {50, 93.33} is {32.5, 70}, 17.5 to the
  // left of the new vertex. Its mirror image lies 17.5 to the right, so the two halves meet
  // without a kink.
  expect_near(*h[1].in_handle, {-17.5f, 0});
  expect_near(*h[1].out_handle, {17.5f, 0});
  // The outer points have a curve on one side only, so their other handle stays empty.
  EXPECT_FALSE(h[0].in_handle);
  EXPECT_FALSE(h[2].out_handle);
}

TEST(LineHandleEdit, OrthogonalSegmentsSlideOrJogAndKeepTheEnds) {
  struct Case {
    Points points;
    std::uint32_t segment;
    Vec2 to;
    Points expected;
  };
  // Only movement across the segment counts. Row one slides the vertical leg from x = 100 to 130
  // and its horizontal neighbours stretch. In row two the leg moves to y = 20, but the start must
  // stay at {0, 0}, so a short leg from {0, 0} to {0, 20} is inserted. In row three both ends of
  // the single segment are fixed, so a short leg appears at each end.
  const Case cases[] = {
      {kStep, 1, {130, 50}, {{0, 0}, {130, 0}, {130, 100}, {200, 100}}},
      {kStep, 0, {50, 20}, {{0, 0}, {0, 20}, {100, 20}, {100, 100}, {200, 100}}},
      {{{0, 0}, {100, 0}}, 0, {50, 30}, {{0, 0}, {0, 30}, {100, 30}, {100, 0}}},
  };
  for (const auto& c : cases) {
    Board b;
    b.put_line(route(c.points, true));
    ASSERT_TRUE(b.drag(LineHandle::segment(c.segment).encode(), c.to));
    const auto& p = *b.world.get<PolylineGeometry>(b.line);
    EXPECT_EQ(p.points, c.expected) << "segment " << c.segment << " of " << c.points.size();
    EXPECT_TRUE(p.user_routed);
    // The edit is expressed in the points alone; the transform must not pick up an offset.
    EXPECT_EQ(*b.world.get<Transform>(b.line), Transform{});
  }
  // A free polyline's segment takes a new vertex at the released point.
  Board free;
  free.put_line(route({{0, 0}, {100, 0}}, false));
  ASSERT_TRUE(free.drag(LineHandle::segment(0).encode(), {50, 30}));
  // The same two points and the same release as the last row above, which produced four points.
  // Without the orthogonal rule one vertex is enough and both legs slant.
  EXPECT_EQ(free.world.get<PolylineGeometry>(free.line)->points, (Points{{0, 0}, {50, 30}, {100, 0}}));
}

TEST(LineHandleEdit, VertexReleaseMarksTheRouteAsTheUsersAndStartDoesNot) {
  // Both handles are released at the same place on the same route, so the flag can differ only
  // because of which handle was dragged.
  for (const auto& [handle, user_routed] : {std::pair{LineHandle::vertex(1).encode(), true}, std::pair{kStart, false}}) {
    Board b;
    b.put_line(route({{0, 0}, {50, 50}, {100, 0}}, false));
    ASSERT_TRUE(b.drag(handle, {-10, 60}));
    EXPECT_EQ(b.world.get<PolylineGeometry>(b.line)->user_routed, user_routed) << handle;
  }
}

// The transform turns and scales about the centre of the line's box. Moving the start changes the
// box and so the pivot, which would shift the untouched end on the board unless the transform is
// corrected in the same edit.
TEST(LineHandleEdit, MovingAnEndOfAScaledTurnedLineKeepsTheOtherEndInPlace) {
  Board b;
  Transform t;
  t.position = {40, -10};
  t.scale = {2, 0.5f};
  t.rotation = 0.7f;
  b.put_line(straight({0, 0}, {100, 0}), t);
  // Reads the transform, end and box afresh on each call, because the drag changes them between
  // the two uses.
  const auto drawn_end = [&] {
    return coords::transform_point(*b.world.get<Transform>(b.line), b.world.get<LineGeometry>(b.line)->end,
                                   b.world.get<BoundingBox>(b.line)->center());
  };
  const Vec2 end_before = drawn_end();
  // Drops the change marks left by put_line, so that the check at the end sees only what the drag
  // marked.
  b.world.dirty.clear();
  ASSERT_TRUE(b.drag(kStart, {-30, 80}));
  expect_near(drawn_end(), end_before);
  const Vec2 start = coords::transform_point(*b.world.get<Transform>(b.line), b.world.get<LineGeometry>(b.line)->start,
                                             b.world.get<BoundingBox>(b.line)->center());
  // The board has no other element, so nothing snaps and the start lands exactly on the released
  // point.
  expect_near(start, {-30, 80});
  EXPECT_TRUE(b.world.dirty.is_component_changed<Transform>(b.line));
}

TEST(LineHandleEdit, ABoundLineHasATranslationBakedIntoItsPoints) {
  Board b;
  // Its nearest edge is at x = 450, far outside the reach of a start dropped at {5, 25}, so the
  // drag binds nothing new.
  const EntityId target = b.target({500, 0});
  Transform t;
  t.position = {10, 20};
  b.put_line(straight({0, 0}, {100, 0}), t);
  // Only the end is bound. One bound end is already enough for the transform to be baked.
  ASSERT_TRUE(b.world.insert(b.line, LineBinding{std::nullopt, LineBindingEnd{target}}));
  b.world.dirty.clear();
  ASSERT_TRUE(b.drag(kStart, {5, 25}));
  EXPECT_EQ(*b.world.get<Transform>(b.line), Transform{});
  const auto& line = *b.world.get<LineGeometry>(b.line);
  expect_near(line.start, {5, 25});
  // The offset {10, 20} moves into the points: the end {100, 0} becomes {110, 20}. It isn't pulled
  // towards its target at x = 500 by this edit.
  expect_near(line.end, {110, 20});
  // Replicas and undo see the identity with the baked points.
  EXPECT_TRUE(b.world.dirty.is_component_changed<Transform>(b.line));
  EXPECT_TRUE(b.world.dirty.is_component_changed<LineGeometry>(b.line));
  // Baking changes the transform as well as the points, so the components saved for a handle edit
  // have to include it.
  const auto snapshot = b.provider.handle_edit_snapshot_components();
  EXPECT_NE(std::ranges::find(snapshot, "transform"), snapshot.end());
}

TEST(LineHandleEdit, LabelDragMovesOnlyTheGapAndTheLabel) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  const EntityId label = b.world.spawn_empty();
  ASSERT_TRUE(b.world.insert(label, Transform{}));
  ASSERT_TRUE(b.world.insert(b.line, LineGap{10, 5, label, 0.5f, 0.0f}));
  const LineGeometry before = *b.world.get<LineGeometry>(b.line);
  // Asked before the release and expected to give the same place as the release does further down,
  // so the label doesn't jump when the pointer goes up. {25, 10} projects onto the line at {25,
  // 0}, a quarter of its length.
  const auto children = b.provider.get_child_preview_transforms(b.world, b.line, kLabel, {25, 10});
  ASSERT_TRUE(children && children->size() == 1);
  expect_near((*children)[0].second.position, {25, 0});
  ASSERT_TRUE(b.drag(kLabel, {25, 10}));
  EXPECT_NEAR(b.world.get<LineGap>(b.line)->t, 0.25f, 1e-4f);
  expect_near(b.world.get<Transform>(label)->position, {25, 0});
  EXPECT_EQ(*b.world.get<LineGeometry>(b.line), before);
  // Dragging the label leaves the line's own shape alone, so it is the one handle here that
  // doesn't report the entity as changed.
  EXPECT_FALSE(b.provider.handle_edit_marks_entity_changed(kLabel));
  EXPECT_TRUE(b.provider.handle_edit_marks_entity_changed(kMiddle));
}

TEST(LineHandleEdit, LockedLinesAndForeignHandlesChangeNothing) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  // Vertex and segment handles belong to polylines. On a straight line both edits must return
  // false instead of being mapped to some other handle.
  EXPECT_FALSE(b.drag(LineHandle::vertex(0).encode(), {5, 5}));
  EXPECT_FALSE(b.drag(LineHandle::segment(0).encode(), {5, 5}));
  // The start handle moves an ordinary line, as other tests show; this component alone makes the
  // same drag a refusal.
  ASSERT_TRUE(b.world.insert(b.line, components::LineElementNoSelection{}));
  EXPECT_FALSE(b.drag(kStart, {5, 5}));
  EXPECT_EQ(b.world.get<LineGeometry>(b.line)->start, (Vec2{0, 0}));
}

TEST(LineHandleEdit, DoubleClickLeavesALocalMarker) {
  Board b;
  Transform t;
  t.position = {100, 0};
  b.put_line(straight({0, 0}, {100, 0}), t);
  // The point arrives in board coordinates and is stored in the line's own: 130 less the line's
  // position of 100 gives 30.
  b.provider.inline_text()->handle_double_click(b.world, b.line, std::nullopt, Vec2{130, 0});
  expect_near(b.world.get<components::LineDoubleClickMarker>(b.line)->point, {30, 0});
  // Without a point the marker falls back to the local origin, replacing the {30, 0} left by the
  // first double click.
  b.provider.inline_text()->handle_double_click(b.world, b.line, std::nullopt, std::nullopt);
  EXPECT_EQ(b.world.get<components::LineDoubleClickMarker>(b.line)->point, (Vec2{0, 0}));
}

// ---- binding snap ----

TEST(LineEndSnap, SideCentreOutsideBindsAutoCentreWithOneBlueMarker) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  const EntityId rect = b.target({300, 0});
  const Vec2 q = b.preview_to(kStart, {300, 60});
  EXPECT_EQ(q, (Vec2{300, 50}));
  // The pointer is 10 from the side centre {300, 50}, so the end takes that centre. Side 0 is the
  // +y side, and the record also names the line and handle it was made for.
  EXPECT_EQ(b.snap(), (LineHandleSnapPreview{rect, binding_snap::kAutoCenter, 0, 0, 0, b.line, kStart}));
  const auto dots = b.markers();
  ASSERT_EQ(dots.size(), 4u);
  // Marker order follows the side numbers: 0 is +y, 1 is +x, 2 is -y and 3 is -x.
  const std::array<Vec2, 4> centres{Vec2{300, 50}, Vec2{350, 0}, Vec2{300, -50}, Vec2{250, 0}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(dots[k].center, centres[k]);
    EXPECT_EQ(dots[k].radius, 6.0f);
    EXPECT_EQ(dots[k].border_width, 1.0f);
    EXPECT_EQ(dots[k].border, binding_snap::kMarkerBlue);
    const std::array<float, 4> white{1, 1, 1, 1};
    EXPECT_EQ(dots[k].fill, k == 0 ? binding_snap::kMarkerBlue : white);
  }
  // The next move replaces the markers rather than adding to them.
  (void)b.preview_to(kStart, {300, 61});
  EXPECT_EQ(b.markers().size(), 4u);
}

TEST(LineEndSnap, OutlineOffersByDistanceAndKind) {
  struct Case {
    const char* name;
    std::optional<Geometry> geometry;
    Vec2 pointer;
    std::uint8_t kind;
    std::uint8_t side;
    // What these hold depends on the kind: for a fixed side, first is the fraction along that
    // side; for a fixed point, they are x and y in the target's own coordinates.
    float first, second;
    std::size_t markers;
  };
  // At zoom 1 the reach is 14 to a side centre, 22 to the outline and 60 for markers. At {330, 68}
  // the side centre {300, 50} is about 35 away but the edge only 18, which gives the fraction (330
  // - 250) / 100 = 0.8. For the circle, the local {40, 40} is scaled back to radius 50, giving 50
  // / √2 = 35.36 on each axis.
  const Case cases[] = {
      {"18 px from a plain element's edge", std::nullopt, {330, 68}, binding_snap::kFixedSide, 0, 0.8f, 0, 4},
      {"23 px: nothing, markers still shown", std::nullopt, {330, 73}, binding_snap::kUnbind, 0, 0, 0, 4},
      {"a rectangle shape: its local point", Geometry::sized(ShapeKind::Rect, 100, 100), {330, 68},
       binding_snap::kFixedPoint, 0, 30, 50, 4},
      {"deep inside: the nearest side centre", std::nullopt, {310, 5}, binding_snap::kAutoCenter, 1, 0, 0, 4},
      {"a circle: the radial point", Geometry::circle(50), {340, 40}, binding_snap::kFixedPoint, 0, 35.355339f,
       35.355339f, 4},
      {"beyond 60 px: no markers", std::nullopt, {300, 200}, binding_snap::kUnbind, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Board b;
    b.put_line(straight({0, 0}, {100, 0}));
    const EntityId target = b.target({300, 0}, c.geometry);
    (void)b.preview_to(kStart, c.pointer);
    const auto& s = b.snap();
    EXPECT_EQ(s.anchor_kind, c.kind) << c.name;
    // An unbound record is checked by its kind and marker count only; its other values aren't
    // compared.
    if (c.kind != binding_snap::kUnbind) {
      EXPECT_EQ(s.target, target) << c.name;
      // A fixed point is described by its coordinates, so the side in those rows is only a filler.
      if (c.kind != binding_snap::kFixedPoint) {
        EXPECT_EQ(s.side, c.side) << c.name;
      }
      EXPECT_NEAR(s.first, c.first, 1e-3f) << c.name;
      EXPECT_NEAR(s.second, c.second, 1e-3f) << c.name;
    }
    EXPECT_EQ(b.markers().size(), c.markers) << c.name;
  }
}

TEST(LineEndSnap, EqualDistancesKeepTheFirstInQueryOrder) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  (void)b.target({300, 0});
  (void)b.target({300, 120});
  // The tie is decided by the order in which the world yields elements, which need not be the
  // spawn order, so the test asks the world with the same kind of query.
  std::vector<EntityId> order;
  b.world.each<Connectable, BoundingBox>([&](EntityId e, const auto&, const auto&) { order.push_back(e); });
  (void)b.preview_to(kStart, {300, 60});  // 10 from the first's top and the second's bottom
  EXPECT_EQ(b.snap().target, order.front());
}

// The zoom of 0.005 is raised to 0.01, so the reach of 14 becomes 1400. Unclamped it would be
// 2800, and the row at 1500 would wrongly take the side centre; the rows at 2300 and 6100 guard
// the other two limits in the same way.
TEST(LineEndSnap, ThresholdsUseZoomNoSmallerThanOneHundredth) {
  struct Case {
    // The pointer is straight above the side centre, so its distances to the centre and to the
    // edge are equal and the limits alone decide the kind.
    float above_top;
    std::uint8_t kind;
    std::size_t markers;
  };
  // Side centre within 1400, outline within 2200, markers within 6000.
  const Case cases[] = {{1399, binding_snap::kAutoCenter, 4},
                        {1500, binding_snap::kFixedSide, 4},
                        {2300, binding_snap::kUnbind, 4},
                        {6100, binding_snap::kUnbind, 0}};
  for (const auto& c : cases) {
    Board b;
    b.put_line(straight({0, 0}, {100, 0}));
    (void)b.target({300, 0});
    (void)b.preview_to(kStart, {300, 50 + c.above_top}, 0.005f);
    EXPECT_EQ(b.snap().anchor_kind, c.kind) << c.above_top;
    EXPECT_EQ(b.markers().size(), c.markers) << c.above_top;
  }
}

TEST(LineEndSnap, ALineNeverBindsToItself) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  // With this and the box from put_line the line qualifies as a target, and the pointer is only 5
  // from it. Only the rule that leaves out the edited line keeps it from being offered.
  ASSERT_TRUE(b.world.insert(b.line, Connectable{}));
  (void)b.preview_to(kStart, {50, 5});
  EXPECT_EQ(b.snap().anchor_kind, binding_snap::kUnbind);
  EXPECT_TRUE(b.markers().empty());
}

TEST(LineBindingUpdate, UnbindQueuesSetAndSetAndRedroppingQueuesNothing) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  const EntityId a = b.target({-300, 0});
  const EntityId c = b.target({300, 0});
  const LineBinding old{LineBindingEnd{a}, LineBindingEnd{c, binding::AutoCenter{}, binding::Side::Left}};
  ASSERT_TRUE(b.world.insert(b.line, old));

  // The end dropped on the same side centre of the same target: the record stays, nothing queued.
  ASSERT_TRUE(b.drag(1, {245, 0}));
  // The pointer at {245, 0} is 5 from the left side centre of the right-hand target, which
  // resolves to the binding already stored. An unchanged record must not queue an action.
  EXPECT_EQ(*b.world.get<LineBinding>(b.line), old);
  EXPECT_TRUE(b.actions().empty());

  // The start dropped in empty space: unbound, one set/set action.
  ASSERT_TRUE(b.drag(kStart, {0, 400}));
  // A copy, compared below with the record as it was before the drag.
  const LineBinding now = *b.world.get<LineBinding>(b.line);
  EXPECT_FALSE(now.start);
  EXPECT_EQ(now.end, old.end);
  // A total for both drags, so it also confirms that the first one added nothing.
  ASSERT_EQ(b.actions().size(), 1u);
  const Json entity = varkel_core::entity::to_json(b.line);
  // Each direction writes the whole component, both ends included, so undoing restores the old
  // start without having to know which end changed.
  const Json expected{
      {"forward", Json::array({Json{{"type", "set_component"}, {"entity", entity},
                                    {"component", binding::write_line_binding(now)}}})},
      {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", entity},
                                    {"component", binding::write_line_binding(old)}}})}};
  EXPECT_TRUE(varkel_base::json::strict_equal(b.actions()[0], expected)) << b.actions()[0].dump();
}

TEST(LineBindingUpdate, FirstBindingIsAddedAndLastIsRemoved) {
  Board b;
  b.put_line(straight({0, 0}, {100, 0}));
  const EntityId rect = b.target({300, 0});
  ASSERT_TRUE(b.drag(1, {245, 0}));
  ASSERT_EQ(b.actions().size(), 1u);
  // There was no binding component before, so the forward step adds one and undoing it has to
  // remove the component, not write an empty one.
  EXPECT_EQ(b.actions()[0]["forward"][0]["type"], "add_component");
  EXPECT_EQ(b.actions()[0]["inverse"][0]["type"], "remove_component");
  EXPECT_EQ(b.world.get<LineBinding>(b.line)->end->target, rect);

  // Calls the update directly with a hand-made unbind record for handle 1, the end, so no pointer
  // or distance is involved.
  binding_snap::apply_binding_update(b.world, b.line, false,
                                     LineHandleSnapPreview{{}, binding_snap::kUnbind, 0, 0, 0, b.line, 1});
  // The component stays with both ends unbound: a set, not a removal.
  ASSERT_EQ(b.actions().size(), 2u);
  EXPECT_EQ(b.actions()[1]["forward"][0]["type"], "set_component");
  EXPECT_EQ(*b.world.get<LineBinding>(b.line), LineBinding{});
}

}  // namespace
}  // namespace varkel_plugin_line_element::handle_edit
