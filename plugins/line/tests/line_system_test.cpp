// The connectors' frame: bakes, bound connectors following their elements (during a drag and
// after the drop), z above the targets, and a drag's history actions.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/curve_sides_search.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/bound_ends.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "line_world.hpp"

namespace varkel_plugin_line::system {
namespace {

using testing::json;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using testing::LineWorld;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::world_commit::PendingWorldCommit;
using varkel_plugin_line_element::binding::AutoCenter;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// Runs a LineSystem frame by frame over a small in-memory board and checks where connectors,
// labels, z values and history actions end up. Helpers place rectangles and bound lines directly
// in the world; a test then changes a component or the drag preview, runs a frame and reads the
// components back. The world, the preview and the system live as long as the fixture, so what one
// frame remembers is carried into the next. The first frame has to run before a change is made if
// the test is about following that change. Where a test needs a fresh board, it makes a second
// fixture.
struct Frames : LineWorld {
  varkel_core::preview::PreviewState preview;
  LineSystem lines;

  // The box is local and centred on the origin, and the transform carries the centre, so edges on
  // the board are the centre plus or minus half the size. A default rectangle at (400, 0) has its
  // left edge at x = 350, which is where the connectors below end.
  EntityId rect(Vec2 centre, float w = 100, float h = 100) {
    const EntityId e = world.spawn_empty();
    world.put(e, Transform{centre, {1, 1}, 0});
    world.put(e, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    world.put(e, Geometry::sized(ShapeKind::Rect, w, h));
    return e;
  }
  // A straight connector between the points, bound as given.
  EntityId straight(Vec2 from, Vec2 to, std::optional<LineBindingEnd> start, std::optional<LineBindingEnd> end) {
    // The geometry is made by the registry from a record, while the binding is put on the entity
    // directly. The points are taken as given, so a caller can place an end off its anchor on
    // purpose.
    const EntityId e = line(Json{{"type", "line"}, {"startX", from.x}, {"startY", from.y}, {"endX", to.x}, {"endY", to.y}}.dump());
    world.put(e, LineBinding{std::move(start), std::move(end)});
    return e;
  }
  // One frame, then the changes are taken as drawn.
  void frame() {
    // The dirty marks are cleared only after the update, so the next frame sees just what the test
    // changes in between and not the system's own writes. Tests that inspect those marks call
    // update themselves and clear afterwards.
    lines.update(world, preview);
    world.dirty.clear();
  }
  // The entity must carry a LineGeometry, since the pointer is not checked. Connectors with a
  // PolylineGeometry are read through the world instead.
  const LineGeometry& geometry(EntityId e) const { return *world.get<LineGeometry>(e); }
};

// Binds to the middle of a side: for a 100 × 100 rectangle at (0, 0), Right gives (50, 0) and Top
// gives (0, 50), as y grows towards the top.
LineBindingEnd automatic(EntityId target, Side side) { return {target, AutoCenter{}, side}; }

void expect_near(Vec2 a, Vec2 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(LineSystemFrame, BakesScaleAndKeepsTheLabelPoint) {
  Frames f;
  const EntityId e = f.line(R"({"type": "line", "points": [[0, 0], [100, 0], [100, 40]]})");
  const EntityId text = f.label_text(e, "label");
  f.world.put(e, components::LineLabel{text, 0.25f});
  // The curve is copied, because the frame rewrites the points on the entity and the old ones are
  // needed for the comparison.
  const PolylineGeometry before = *f.world.get<PolylineGeometry>(e);
  const BoundingBox box = *f.world.get<BoundingBox>(e);
  const Transform scaled{{10, 0}, {2, 1}, 0};
  f.world.put(e, scaled);
  const Vec2 pivot = box.center();
  // The expected mapping for a scale of 2 in x and a shift of 10. The pivot cancels out, leaving
  // 10 + 2x: (0, 0) goes to (10, 0), and (100, 40) goes to (210, 40).
  const auto to_board = [&](Vec2 p) { return Vec2{10 + pivot.x * 2 + (p.x - pivot.x) * 2, p.y}; };
  const Vec2 label_before = to_board(label_utils::evaluate_polyline_at_t(before, 0.25f));
  f.frame();
  const auto& after = *f.world.get<PolylineGeometry>(e);
  for (std::size_t i = 0; i < before.points.size(); ++i) expect_near(after.points[i], to_board(before.points[i]));
  // Once the points hold the scale and the shift, the transform must be the identity, or both
  // would be applied a second time when drawn.
  EXPECT_EQ(*f.world.get<Transform>(e), Transform{});
  EXPECT_EQ(*f.world.get<BoundingBox>(e), varkel_plugin_line_element::curve::bounds(after));
  // The label is compared by its point on the board, using the position stored after the frame.
  // The parameter itself may change, as long as the point stays.
  expect_near(label_utils::evaluate_polyline_at_t(after, f.world.get<components::LineLabel>(e)->position), label_before);
}

TEST(LineSystemFrame, SmallRotationsAndShapeOutlinesAreNotBaked) {
  Frames f;
  const EntityId small = f.line(R"({"type": "line", "startX": 0, "startY": 0, "endX": 100, "endY": 0})");
  const EntityId large = f.line(R"({"type": "line", "startX": 0, "startY": 0, "endX": 100, "endY": 0})");
  const EntityId outline = f.line(R"({"type": "line", "startX": 0, "startY": 0, "endX": 100, "endY": 0})");
  // The shape geometry is what sets this entity apart from the other two. Its scale of 2 and
  // rotation of 0.5 would otherwise be more than enough for a bake.
  f.world.put(outline, Geometry::sized(ShapeKind::Rect, 100, 100));
  f.world.put(small, Transform{{0, 0}, {1, 1}, 0.00005f});
  f.world.put(large, Transform{{0, 0}, {1, 1}, 0.0002f});
  f.world.put(outline, Transform{{0, 0}, {2, 2}, 0.5f});
  f.frame();
  // The rotation limit lies between these two values: 0.00005 is left exactly as it was, while
  // 0.0002 is moved into the points and reset to 0.
  EXPECT_EQ(f.world.get<Transform>(small)->rotation, 0.00005f);
  EXPECT_EQ(f.world.get<Transform>(large)->rotation, 0.0f);
  EXPECT_NE(f.geometry(large).end, (Vec2{100, 0}));
  EXPECT_EQ(f.world.get<Transform>(outline)->rotation, 0.5f);
  // A shift of (5, 5) does not call for a bake by itself. The scale has a tolerance as well: 1.005
  // is within it and 1.02 is beyond it.
  EXPECT_FALSE(needs_bake(Transform{{5, 5}, {1.005f, 1}, 0}));
  EXPECT_TRUE(needs_bake(Transform{{5, 5}, {1.02f, 1}, 0}));
}

TEST(LineSystemFrame, ZAboveTheHighestTarget) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  const auto z_after = [&](ZIndex za, ZIndex zb) {
    f.world.put(a, za);
    f.world.put(b, zb);
    f.frame();
    return *f.world.get<ZIndex>(line);
  };
  // The second member of the z index is compared before the first, so {5, 1} is higher than {9, 0}
  // and the line gets {6, 1}. When the second members are equal the first decides: 7 beats 5,
  // which gives {8, 1}.
  EXPECT_EQ(z_after({5, 1}, {9, 0}), (ZIndex{6, 1}));
  EXPECT_EQ(z_after({5, 1}, {7, 1}), (ZIndex{8, 1}));

  // These targets have no z index put on them, so there is nothing to rise above and the connector
  // keeps its own.
  Frames none;
  const EntityId c = none.rect({0, 0}), d = none.rect({400, 0});
  const EntityId untouched = none.straight({50, 0}, {350, 0}, automatic(c, Side::Right), automatic(d, Side::Left));
  none.world.put(untouched, ZIndex{3, 0});
  none.frame();
  EXPECT_EQ(*none.world.get<ZIndex>(untouched), (ZIndex{3, 0}));
}

TEST(LineSystemFrame, ConnectorsBoundToEachOtherKeepTheirZ) {
  Frames f;
  const EntityId one = f.straight({0, 0}, {100, 0}, std::nullopt, std::nullopt);
  const EntityId two = f.straight({0, 50}, {100, 50}, std::nullopt, std::nullopt);
  // The bindings are added after both connectors exist, because each one needs the other's id.
  f.world.put(one, LineBinding{automatic(two, Side::Top), std::nullopt});
  f.world.put(two, LineBinding{automatic(one, Side::Top), std::nullopt});
  f.world.put(one, ZIndex{1, 0});
  f.world.put(two, ZIndex{2, 0});
  f.frame();
  for (int i = 0; i < 100; ++i) {
    // Update is called directly so that the marks can be read before they are cleared. If each
    // connector went above the other, the values would climb without end and mark a change on
    // every frame.
    f.lines.update(f.world, f.preview);
    EXPECT_FALSE(f.world.dirty.is_component_changed<ZIndex>(one));
    EXPECT_FALSE(f.world.dirty.is_component_changed<ZIndex>(two));
    f.world.dirty.clear();
  }
  EXPECT_EQ(f.world.get<ZIndex>(one)->value, 1);
  EXPECT_EQ(f.world.get<ZIndex>(two)->value, 2);
  // Outside a cycle a connector still goes one above the connector it is bound to.
  const EntityId third = f.straight({0, 80}, {100, 80}, automatic(two, Side::Top), std::nullopt);
  // The third connector is bound into the cycle but is not part of it, so it follows the new
  // value: 4 + 1 = 5.
  f.world.put(two, ZIndex{4, 0});
  f.frame();
  EXPECT_EQ(f.world.get<ZIndex>(third)->value, 5);
}

// Frames after the first visit only the connectors of what changed: rebinding, new connectors
// and broken cycles must still reach them.
TEST(LineSystemFrame, ChangedBindingsAreFollowedFromFrameToFrame) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0}), c = f.rect({0, 300});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  // The start moves from the first rectangle to the third, whose centre is (0, 300), so its right
  // side puts the start at (50, 300).
  f.world.put(line, LineBinding{automatic(c, Side::Right), automatic(b, Side::Left)});
  f.frame();
  expect_near(f.geometry(line).start, {50, 300});
  // The former target moves. If the old link from target to connector were still kept, this would
  // pull the start away from (50, 300).
  f.world.put(a, Transform{{0, -100}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(line).start, {50, 300});
  f.world.put(c, Transform{{0, 400}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(line).start, {50, 400});

  // This connector is created after the first frame and already starts on its anchor. The frame
  // that follows has to register it, or the next move of its target would not reach it.
  const EntityId later = f.straight({50, -100}, {350, 0}, automatic(a, Side::Right), std::nullopt);
  f.frame();
  f.world.put(a, Transform{{0, -200}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(later).start, {50, -200});

  // A cycle broken elsewhere: the connector held at its z takes its place above its target.
  const EntityId one = f.straight({0, 600}, {100, 600}, std::nullopt, std::nullopt);
  const EntityId two = f.straight({0, 650}, {100, 650}, std::nullopt, std::nullopt);
  f.world.put(one, LineBinding{automatic(two, Side::Top), std::nullopt});
  f.world.put(two, LineBinding{automatic(one, Side::Top), std::nullopt});
  f.world.put(one, ZIndex{1, 0});
  f.world.put(two, ZIndex{7, 0});
  f.frame();
  f.frame();
  EXPECT_EQ(f.world.get<ZIndex>(one)->value, 1);
  // Only the second connector is touched here. The first one, whose own binding is unchanged, must
  // still be visited and rise from 1 to one above its target's 7.
  f.world.put(two, LineBinding{});
  f.frame();
  EXPECT_EQ(f.world.get<ZIndex>(one)->value, 8);
}

TEST(LineSystemFrame, IdleFramesSkipTheMainPass) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  // Counted after the first frame, which has to do the full work, so that the later frames are
  // measured against it.
  const std::size_t passes = f.lines.main_passes();
  f.frame();
  f.frame();
  EXPECT_EQ(f.lines.main_passes(), passes);
  // The label preview resource must exist and name no line even when the main pass is skipped, as
  // readers rely on it on idle frames too.
  EXPECT_EQ(f.world.resource<components::ActiveLineLabelPreview>()->line, std::nullopt);
  f.world.put(a, Transform{{0, 10}, {1, 1}, 0});
  f.frame();
  EXPECT_EQ(f.lines.main_passes(), passes + 1);
}

// A shape change anywhere reroutes every blocked elbow, also one an element was moved onto
// during a drag, when reroutes wait, and that nothing near it has touched since.
TEST(LineSystemFrame, AShapeChangeReroutesEveryBlockedElbow) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({600, 0}), moved = f.rect({300, 400}), far = f.rect({0, 3000});
  const EntityId elbow = f.world.spawn_empty();
  PolylineGeometry polyline;
  polyline.points = {{50, 0}, {550, 0}};
  polyline.orthogonal = true;
  // The bounds are taken before the polyline is moved into the world on the next line; afterwards
  // the local one can no longer be read.
  f.world.put(elbow, varkel_plugin_line_element::curve::bounds(polyline));
  f.world.put(elbow, std::move(polyline));
  f.world.put(elbow, LineBinding{automatic(a, Side::Right), automatic(b, Side::Left)});
  f.frame();
  // The third rectangle spans y from 350 to 450, well clear of the straight run at y = 0, so the
  // route keeps its two points.
  ASSERT_EQ(f.world.get<PolylineGeometry>(elbow)->points.size(), 2u);

  f.preview.dragging = true;
  // The rectangle now covers x from 250 to 350 and y from -50 to 50, right across the route. Its
  // dirty mark is gone after this frame, so the frame after the drag has no change left to react
  // to.
  f.world.put(moved, Transform{{300, 0}, {1, 1}, 0});
  f.frame();
  f.preview.dragging = false;
  f.frame();
  EXPECT_EQ(f.world.get<PolylineGeometry>(elbow)->points.size(), 2u) << "nothing changed since the drag";

  // This rectangle is about 3000 away and moves by 10. It cannot touch the route, so a reroute
  // here shows that any shape change rechecks blocked elbows, not just a nearby one.
  f.world.put(far, Transform{{0, 3010}, {1, 1}, 0});
  f.frame();
  const auto& points = f.world.get<PolylineGeometry>(elbow)->points;
  ASSERT_GT(points.size(), 2u);
  // The board box of the rectangle that was moved into the way.
  const BoundingBox blocker{{250, -50}, {350, 50}};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_FALSE(ortho_paths::segment_crosses_bounds_inset(blocker, points[i], points[i + 1])) << i;
  }
}

TEST(LineSystemFrame, ADragBecomesOneChangePerRecord) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  f.preview.dragging = true;
  for (float y : {10.0f, 20.0f, 30.0f}) {
    // Only the preview moves while dragging. The target's own transform stays at (0, 0), so the
    // start can reach (50, y) only if the system reads the preview first.
    f.preview.set_transform(a, Transform{{0, y}, {1, 1}, 0});
    f.frame();
    expect_near(f.geometry(line).start, {50, y});
  }
  // Three frames have changed the line, yet nothing may be queued for the history until the drag
  // is over.
  EXPECT_EQ(f.world.resource<PendingWorldCommit>(), nullptr);
  // The drop: the committed move arrives with the preview cleared.
  f.preview.dragging = false;
  f.preview.clear_transforms();
  f.world.put(a, Transform{{0, 30}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(line).start, {50, 30});
  const auto* commit = f.world.resource<PendingWorldCommit>();
  ASSERT_NE(commit, nullptr);
  // The actions are compared with the state before the drag, so the three steps collapse into one
  // action for the line.
  ASSERT_EQ(commit->actions.size(), 1u) << "the line changed; its binding record did not";
  EXPECT_EQ(commit->actions[0]["forward"][0]["component"]["type"], "line");

  // A drag that ends where it began records nothing.
  Frames back;
  const EntityId c = back.rect({0, 0}), d = back.rect({400, 0});
  back.straight({50, 0}, {350, 0}, automatic(c, Side::Right), automatic(d, Side::Left));
  back.frame();
  back.preview.dragging = true;
  back.preview.set_transform(c, Transform{{0, 40}, {1, 1}, 0});
  back.frame();
  // The target returns to its first place, taking the start from (50, 40) back to (50, 0). The
  // line then equals what it was before the drag, although it changed in between.
  back.preview.set_transform(c, Transform{{0, 0}, {1, 1}, 0});
  back.frame();
  back.preview.dragging = false;
  back.preview.clear_transforms();
  back.frame();
  EXPECT_EQ(back.world.resource<PendingWorldCommit>(), nullptr);
}

// A rectangle resized by its dimensions, as the select tool's corner handle does it: its box,
// outline and placement written in place (the preview shows the same placement), so the
// binding's local points no longer lie on its edges unless they are carried with the box.
TEST(BindingUpkeep, AResizeByDimensionsKeepsEveryEndOnItsConnectionPoint) {
  using varkel_plugin_line_element::binding::FixedPoint;
  using varkel_plugin_line_element::binding::FixedSide;
  const auto resize = [](Frames& f, EntityId shape, Vec2 centre, float w, float h) {
    f.world.put(shape, Transform{centre, {1, 1}, 0});
    f.world.put(shape, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    f.world.put(shape, Geometry::sized(ShapeKind::Rect, w, h));
  };
  // Writes a record through its factory, the way a stored or received record reaches an entity. A
  // failed assertion leaves only this lambda, not the test.
  const auto take = [](Frames& f, EntityId e, const Json& record) {
    ASSERT_TRUE(f.registry.factory(record["type"].get<std::string>())->set_on_entity(f.world, e, record).has_value());
  };
  struct Case {
    const char* name;
    // A function rather than a value, because the binding needs the id of a rectangle that is made
    // anew for each case.
    LineBindingEnd (*start)(EntityId);
    Vec2 before, after;  // the start on 160 × 100 at (0, 0), then on 240 × 162.5 at (40, 31.25)
  };
  // The resize keeps the lower left corner at (-80, -50). The fixed point (40, 50) scales by 1.5
  // and 1.625 to (60, 81.25), which with the centre (40, 31.25) gives (100, 112.5). The fixed side
  // gives the same x: -120 + 0.75 × 240 = 60. The right centre lies at 40 + 120 = 160.
  const Case cases[] = {
      {"fixed point", [](EntityId r) { return LineBindingEnd{r, FixedPoint{{40, 50}}, Side::Top}; }, {40, 50}, {100, 112.5f}},
      {"fixed side", [](EntityId r) { return LineBindingEnd{r, FixedSide{0.75f}, Side::Top}; }, {40, 50}, {100, 112.5f}},
      {"centre", [](EntityId r) { return automatic(r, Side::Right); }, {80, 0}, {160, 31.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    const EntityId shape = f.rect({0, 0}, 160, 100);
    const EntityId line = f.straight(c.before, {400, 0}, c.start(shape), std::nullopt);
    f.frame();
    // Resolves the end from the binding alone, independently of the stored line, so that the two
    // can be compared. An end that cannot be resolved becomes NaN, which fails every nearness
    // check.
    const auto drawn = [&] {
      const auto end = varkel_plugin_line_element::bound_ends::resolve_bound_endpoint(
          f.world.get<LineBinding>(line)->start, f.world, f.preview, {400, 0});
      return end ? end->point : Vec2{NAN, NAN};
    };
    f.preview.dragging = true;
    // Two steps, so the local point has to be carried from box to box: 40 × 200 / 160 = 50, then
    // 50 × 240 / 200 = 60.
    for (const auto& [centre, w, h] : {std::tuple{Vec2{20, 15.625f}, 200.0f, 131.25f},
                                       std::tuple{Vec2{40, 31.25f}, 240.0f, 162.5f}}) {
      resize(f, shape, centre, w, h);
      f.preview.set_transform(shape, Transform{centre, {1, 1}, 0});
      f.frame();
    }
    // Followed while dragged, in the record and as drawn.
    expect_near(f.geometry(line).start, c.after);
    expect_near(drawn(), c.after);
    EXPECT_EQ(f.world.resource<PendingWorldCommit>(), nullptr);
    f.preview.dragging = false;
    f.preview.clear_transforms();
    f.frame();
    expect_near(f.geometry(line).start, c.after);
    expect_near(drawn(), c.after);
    ASSERT_NE(f.world.resource<PendingWorldCommit>(), nullptr);
    // The actions are copied and the queue is emptied, so that anything added during undo or redo
    // shows up further down.
    const std::vector<Json> actions = f.world.resource<PendingWorldCommit>()->actions;
    f.world.resource_mut<PendingWorldCommit>()->actions.clear();
    Json forward = Json::object(), inverse = Json::object();
    for (const Json& action : actions) {
      const Json& record = action["forward"][0]["component"];
      // Keyed by record type, so the order in which the actions were queued does not matter.
      forward[record["type"].get<std::string>()] = record;
      inverse[record["type"].get<std::string>()] = action["inverse"][0]["component"];
    }
    ASSERT_TRUE(forward.contains("line"));
    EXPECT_EQ(forward["line"]["startX"], c.after.x);
    EXPECT_EQ(forward["line"]["startY"], c.after.y);
    // Only a fixed point stores coordinates in the shape's own space, which change with its size.
    // A fraction along a side and a side's middle stay true at any size, so their binding record
    // must not be committed.
    if (std::holds_alternative<FixedPoint>(c.start(shape).anchor)) {
      ASSERT_TRUE(forward.contains("line.binding"));
      EXPECT_EQ(forward["line.binding"]["start"]["local"], json("[60, 81.25]"));
    } else {
      EXPECT_FALSE(forward.contains("line.binding")) << "nothing of the record changed";
    }

    // Undo, then redo: the records come back with the shape and the ends stay where they say.
    for (const bool undo : {true, false}) {
      SCOPED_TRACE(undo ? "undo" : "redo");
      const Json& records = undo ? inverse : forward;
      // The shape and the records change within the same frame. The restored local point already
      // fits the restored box; scaling it again would turn 40 into 40 × 160 / 240, about 26.7.
      if (undo) {
        resize(f, shape, {0, 0}, 160, 100);
      } else {
        resize(f, shape, {40, 31.25f}, 240, 162.5f);
      }
      for (const auto& [type, record] : records.items()) take(f, line, record);
      f.frame();
      expect_near(f.geometry(line).start, undo ? c.before : c.after);
      expect_near(drawn(), undo ? c.before : c.after);
      // The resource may still exist from the drop with its list emptied, so both an absent and an
      // empty one count as no new action.
      const auto* more = f.world.resource<PendingWorldCommit>();
      EXPECT_TRUE(more == nullptr || more->actions.empty());
    }

    // Another client, given the shape and the records as committed, draws the same ends and
    // changes nothing of them.
    Frames other;
    const EntityId twin = other.rect({40, 31.25f}, 240, 162.5f);
    // The committed records name the shape by its id. Both boards create the rectangle first, so
    // the ids agree, and the records would point elsewhere if they did not.
    ASSERT_EQ(twin, shape);
    // Starts from the old end and the old binding, as the other board knew them. In the cases
    // without a committed binding record, this binding has to give the right point on the larger
    // shape.
    const EntityId copy = other.straight(c.before, {400, 0}, c.start(twin), std::nullopt);
    for (const auto& [type, record] : forward.items()) take(other, copy, record);
    other.frame();
    expect_near(other.geometry(copy).start, c.after);
    const auto end = varkel_plugin_line_element::bound_ends::resolve_bound_endpoint(
        other.world.get<LineBinding>(copy)->start, other.world, other.preview, {400, 0});
    ASSERT_TRUE(end.has_value());
    expect_near(end->point, c.after);
    EXPECT_EQ(other.world.resource<PendingWorldCommit>(), nullptr);
  }
}

TEST(BindingUpkeep, CurvedControlsOnTheSideNormals) {
  // The facing sides are exactly the gap apart, from x = 50 to gap + 50. The control offset does
  // not grow in proportion: it is 48 for a gap of 100 but 200 for a gap of 1000.
  for (const auto& [gap, offset] : {std::pair{100.0f, 48.0f}, std::pair{1000.0f, 200.0f}}) {
    Frames f;
    const EntityId a = f.rect({0, 0}), b = f.rect({gap + 100, 0});
    // The start lies 10 and the end 50 short of their anchors, so the first frame has to move both
    // and set the controls anew.
    const EntityId line = f.line(Json{{"type", "line"}, {"startX", 40}, {"startY", 0}, {"endX", gap}, {"endY", 0},
                                      {"ctrl1X", 60}, {"ctrl1Y", 0}, {"ctrl2X", gap - 20}, {"ctrl2Y", 0}}
                                     .dump());
    f.world.put(line, LineBinding{automatic(a, Side::Right), automatic(b, Side::Left)});
    f.frame();
    const auto& g = f.geometry(line);
    expect_near(g.start, {50, 0});
    expect_near(g.end, {gap + 50, 0});
    // The controls leave each side outwards: to the right from the right side, to the left from
    // the left side.
    expect_near(*g.ctrl1, {50 + offset, 0});
    expect_near(*g.ctrl2, {gap + 50 - offset, 0});
  }
}

TEST(BindingUpkeep, SmallMovesLabelDragsAndOneBoundEnd) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  // Half a unit off in both directions is about 0.71 from the anchor (50, 0). Such a small
  // difference is left alone, which avoids rewriting a line for rounding.
  const EntityId line = f.straight({50.5f, 0.5f}, {350, 0}, automatic(a, Side::Right), std::nullopt);
  f.frame();
  EXPECT_EQ(f.geometry(line).start, (Vec2{50.5f, 0.5f})) << "within 1 of its anchor";
  f.world.put(a, Transform{{0, 100}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(line).start, {50, 100});
  EXPECT_EQ(f.geometry(line).end, (Vec2{350, 0})) << "the unbound end stays";

  // The label handle being dragged: that connector is left alone.
  const EntityId held = f.straight({50, 100}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  f.preview.set_custom("handle_edit_preview",
                       varkel_core::components::handles::HandleEditPreview{
                           held, varkel_plugin_line_element::handle_ids::kLabelId, {}});
  // The left side of the target is now at (350, 200). The end would follow there if its label were
  // not being dragged.
  f.world.put(b, Transform{{400, 200}, {1, 1}, 0});
  f.frame();
  EXPECT_EQ(f.geometry(held).end, (Vec2{350, 0}));
  EXPECT_EQ(f.world.resource<components::ActiveLineLabelPreview>()->line, held);
}

TEST(BindingUpkeep, ADespawnedTargetLeavesItsEnd) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  (void)f.world.despawn(b);
  // Moving the remaining target makes the system visit a connector with one dead target. The live
  // end must still follow, and the other keeps its last point.
  f.world.put(a, Transform{{0, 50}, {1, 1}, 0});
  f.frame();
  expect_near(f.geometry(line).start, {50, 50});
  EXPECT_EQ(f.geometry(line).end, (Vec2{350, 0}));
}

TEST(BindingUpkeep, AFillChangeVisitsNothing) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  // Moved behind the system's back, then only a colour changes: the connector is not visited.
  f.world.get_mut<Transform>(a)->position = {0, 80};
  // The z index is the only component marked. A visit would have read the new position and put the
  // start at (50, 80).
  f.world.dirty.mark_component_changed<ZIndex>(a);
  f.frame();
  EXPECT_EQ(f.geometry(line).start, (Vec2{50, 0}));
}

TEST(BindingUpkeep, TargetsMovedTogether) {
  // Connector and both targets moved alike: nothing recomputed, the caches follow.
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  f.frame();
  f.frame();
  f.world.put(a, Transform{{0, 60}, {1, 1}, 0});
  f.world.put(b, Transform{{400, 60}, {1, 1}, 0});
  // The connector's move is a plain shift, which is not baked, so its points stay local at (50, 0)
  // and appear at (50, 60). Recomputing the ends as well would count the shift twice.
  f.world.put(line, Transform{{0, 60}, {1, 1}, 0});
  f.frame();
  EXPECT_EQ(f.geometry(line).start, (Vec2{50, 0}));
  EXPECT_EQ(f.world.get<Transform>(line)->position, (Vec2{0, 60}));
  EXPECT_EQ(f.world.get<LineBinding>(line)->start->cached_target_transform->position, (Vec2{0, 60}));

  // Both targets moved without the connector: after the drop its ends lie on the new anchors.
  Frames left;
  const EntityId c = left.rect({0, 0}), d = left.rect({400, 0});
  const EntityId behind = left.straight({50, 0}, {350, 0}, automatic(c, Side::Right), automatic(d, Side::Left));
  left.frame();
  left.frame();
  left.preview.dragging = true;
  left.preview.set_transform(c, Transform{{0, 60}, {1, 1}, 0});
  left.preview.set_transform(d, Transform{{400, 60}, {1, 1}, 0});
  left.frame();
  left.preview.dragging = false;
  left.preview.clear_transforms();
  // The connector's own transform is left as it was, so unlike the case above, its points have to
  // change for the ends to reach y = 60.
  left.world.put(c, Transform{{0, 60}, {1, 1}, 0});
  left.world.put(d, Transform{{400, 60}, {1, 1}, 0});
  left.frame();
  expect_near(left.geometry(behind).start, {50, 60});
  expect_near(left.geometry(behind).end, {350, 60});
}

TEST(BindingUpkeep, LabelKeptByPointAfterATargetMove) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.straight({50, 0}, {350, 0}, automatic(a, Side::Right), automatic(b, Side::Left));
  const EntityId text = f.label_text(line, "label");
  f.world.put(line, components::LineLabel{text, 0.25f});
  f.frame();
  f.frame();
  // The label's point (125, 0); the end moves 300 to the right, the label stays at its point.
  f.world.put(b, Transform{{700, 0}, {1, 1}, 0});
  f.frame();
  // The end is now at x = 650, so the line is 600 long and the point 75 from its start has the
  // parameter 0.125 instead of 0.25.
  EXPECT_NEAR(f.world.get<components::LineLabel>(line)->position, 75.0f / 600.0f, 1e-5f);
  // When the connector's own record changed in the same frame, the label keeps its parameter.
  const float kept = f.world.get<components::LineLabel>(line)->position;
  f.world.put(b, Transform{{400, 0}, {1, 1}, 0});
  // Marks the line as edited by its own record. The parameter stays 0.125 on a line that is 300
  // long again, so the label moves to (87.5, 0) rather than staying at (125, 0).
  f.world.dirty.mark_component_changed<LineGeometry>(line);
  f.frame();
  EXPECT_EQ(f.world.get<components::LineLabel>(line)->position, kept);
}

TEST(CurveSidesSearch, ACurveTurnsToFaceItsMovedTarget) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  const EntityId line = f.line(
      R"({"type": "line", "points": [[50, 0], [350, 0]], "handles": [{"out": [100, 0]}, {"in": [-100, 0]}]})");
  f.world.put(line, LineBinding{automatic(a, Side::Right), automatic(b, Side::Left)});
  f.frame();
  f.frame();
  // The end's element now stands below the start's: top is the side at the larger y.
  f.world.put(b, Transform{{0, 400}, {1, 1}, 0});
  // Update without clearing, so that the test can see that the new sides were written as a change
  // of the binding.
  f.lines.update(f.world, f.preview);
  EXPECT_TRUE(f.world.dirty.is_component_changed<LineBinding>(line));
  f.world.dirty.clear();
  const LineBinding& sides = *f.world.get<LineBinding>(line);
  // The shortest facing pair is now the first element's top at (0, 50) and the second one's bottom
  // at (0, 350).
  EXPECT_EQ(sides.start->side, Side::Top);
  EXPECT_EQ(sides.end->side, Side::Bottom);
  const auto& curve = *f.world.get<PolylineGeometry>(line);
  expect_near(curve.points.front(), {0, 50});
  expect_near(curve.points.back(), {0, 350});
  EXPECT_FALSE(curve.auto_smooth);
}

TEST(CurveSidesSearch, FixedEndsAreNotSearched) {
  Frames f;
  const EntityId a = f.rect({0, 0}), b = f.rect({400, 0});
  PolylineGeometry curve;
  curve.points = {{50, 0}, {350, 0}};
  curve.handles = varkel_plugin_line_element::components::HandleList{{std::nullopt, Vec2{100, 0}},
                                                                     {Vec2{-100, 0}, std::nullopt}};
  LineBinding fixed{LineBindingEnd{a, varkel_plugin_line_element::binding::FixedSide{0.5f}, Side::Right},
                    LineBindingEnd{b, varkel_plugin_line_element::binding::FixedSide{0.5f}, Side::Left}};
  EXPECT_FALSE(curve_sides_search::search_curve_sides(f.world, nullptr, curve, fixed));
  // An unbound end offers no side to choose, so a fixed end beside it still leaves nothing to
  // search.
  LineBinding one_fixed{fixed.start, std::nullopt};
  EXPECT_FALSE(curve_sides_search::search_curve_sides(f.world, nullptr, curve, one_fixed));
  // One automatic end is enough for a search, even with the other end unbound.
  LineBinding automatic_start{automatic(a, Side::Right), std::nullopt};
  EXPECT_TRUE(curve_sides_search::search_curve_sides(f.world, nullptr, curve, automatic_start));
}

}  // namespace
}  // namespace varkel_plugin_line::system
