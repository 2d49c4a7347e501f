/*
 * Drives whole pointer gestures against a small in-memory board and checks what they leave behind
 * in the gesture state, the previews, the stored components and the snap guides. A gesture begins
 * with start, which fills the shared state through init_transform, and continues with drag_to,
 * which reads that state in update_transform, so start has to come first. The state outlives a
 * gesture, so a second start on the same board also shows what is reset. Expected positions are
 * top-left corners, worked out by hand from boxes that are mostly 100 units square.
 */
#include <varkel_editor/tools/select/transform_start.hpp>
#include <varkel_editor/tools/select/transform_update.hpp>

#include <cmath>
#include <numbers>
#include <variant>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>

#include "select_board.hpp"

namespace varkel_editor::tools::select {
namespace {

using namespace varkel_core::components;
using varkel_core::preview::GuideLine;
using host::testing::RuleProvider;
using host::testing::SelectBoard;

struct Board : SelectBoard {
  // Initialised after the SelectBoard base is built, so context() can rely on the base's members.
  // Both halves of a gesture are given this same context.
  varkel_core::tools::ToolContext ctx = context();
  SelectState state;

  // The box is taken as given, not computed from the members, so callers must pass one that fits
  // them. Group and members are linked in both directions: each member names its group, and the
  // group lists its members.
  EntityId group_of(std::vector<EntityId> members, float x, float y, float w, float h) {
    const EntityId g = world.spawn_empty();
    world.put(g, Transform{{x, y}, {1, 1}, 0, 0});
    world.put(g, BoundingBox{{0, 0}, {w, h}});
    world.put(g, Group{});
    for (const EntityId m : members) world.put(m, GroupMember{g});
    // Must stay after the loop above, because the move empties the list that the loop reads.
    world.put(g, GroupMembers{std::move(members)});
    return g;
  }
  // Selection and pointer are set before init_transform runs, since the gesture's targets and its
  // starting point come from them.
  void start(std::vector<EntityId> selection, TransformMode mode, Vec2 pointer) {
    preview.selection = std::move(selection);
    point_at(pointer.x, pointer.y);
    init_transform(ctx, state, mode, {0, 0});
  }
  // Tests that don't care about snap timing share the default time; those that do pass their own.
  void drag_to(Vec2 pointer, double now_ms = 1000.0) {
    point_at(pointer.x, pointer.y);
    update_transform(ctx, state, now_ms);
  }
  // Keeps the order of start_transforms, so comparing the result checks the order of the targets
  // as well as their identity.
  std::vector<EntityId> started() const {
    std::vector<EntityId> out;
    for (const auto& s : state.start_transforms) out.push_back(s.entity);
    return out;
  }
  // The overlays are a list of variants, so other kinds of overlay may be present without
  // affecting the count.
  std::size_t guide_count() const {
    return std::ranges::count_if(preview.overlays, [](const auto& p) { return std::holds_alternative<GuideLine>(p); });
  }

};

TEST(TransformStart, GroupsExpandForRotateAndADimensionGroupMovesWithItsMembersFollowing) {
  Board b;
  const EntityId m1 = b.element(0, 0, 10, 10);
  const EntityId m2 = b.element(20, 0, 10, 10);
  const EntityId g = b.group_of({m1, m2}, 0, 0, 30, 10);
  // With this rule a move targets the group itself and lists the members as followers led by it. A
  // rotation still replaces the group by its members.
  b.rules_for(g).dimension = true;

  b.start({g}, TransformMode::rotate(), {0, 0});
  EXPECT_EQ(b.started(), (std::vector{m1, m2}));

  b.start({g}, TransformMode::move(), {0, 0});
  EXPECT_EQ(b.started(), (std::vector{g}));
  ASSERT_EQ(b.state.followers.size(), 2u);
  EXPECT_EQ(b.state.followers[0].entity, m1);
  EXPECT_EQ(b.state.followers[1].leader, g);

  // Selected directly and through its group, a member takes part once.
  b.start({m1, g}, TransformMode::rotate(), {0, 0});
  EXPECT_EQ(b.started(), (std::vector{m1, m2}));
}

TEST(TransformStart, FollowersComeByDepthAndACycleEnds) {
  Board b;
  const EntityId a = b.element(0, 0, 10, 10);
  const EntityId c = b.element(40, 0, 10, 10);  // made first: world order puts it before b
  const EntityId f = b.element(20, 0, 10, 10);
  // Follower names the leader, so the chain runs a, f, c and back to a. The moved element must not
  // turn up among its own followers, hence two depths and not three.
  b.world.put(f, Follower{a});
  b.world.put(c, Follower{f});
  b.world.put(a, Follower{c});  // back to the moved element

  const auto depths = transitive_follower_depths(b.world, std::vector{a});
  EXPECT_EQ(depths.size(), 2u);
  EXPECT_EQ(depths.at(f), 1u);
  EXPECT_EQ(depths.at(c), 2u);

  b.start({a}, TransformMode::move(), {0, 0});
  ASSERT_EQ(b.state.followers.size(), 2u);
  // f precedes c although c was created first: the order is by depth, so a leader is handled
  // before whatever follows it.
  EXPECT_EQ(b.state.followers[0].entity, f);
  EXPECT_EQ(b.state.followers[1].entity, c);

  // The follower moves once with its leader; followers of followers in the same call.
  b.drag_to({5, 7});
  // c started at x 40 and moves by the pointer's 5 to 45. Being moved once per link of the chain
  // would carry it further.
  EXPECT_EQ(b.preview.get_transform(c)->position, (Vec2{45, 7}));
  // Selected with its leader, a follower is a target and not moved again.
  b.preview.clear_transforms();
  b.start({a, f}, TransformMode::move(), {0, 0});
  b.drag_to({5, 7});
  // 20 + 5 = 25. Moving f both as a target and as a follower would give 30.
  EXPECT_EQ(b.preview.get_transform(f)->position, (Vec2{25, 7}));
}

TEST(TransformStart, FrameUnionPivotAndStartAngle) {
  Board b;
  const EntityId a = b.element(0, 0, 100, 100);
  // Has a transform but no bounding box. One such element in the selection leaves the union empty,
  // while the frame still has bounds.
  const EntityId bare = b.world.spawn_empty();
  b.world.put(bare, Transform{{300, 0}, {1, 1}, 0, 0});

  b.start({a, bare}, TransformMode::move(), {0, 0});
  EXPECT_TRUE(b.state.start_frame_bounds);
  EXPECT_FALSE(b.state.start_union_bounds);

  // On the pivot: atan2(0, 0).
  b.start({a}, TransformMode::rotate(), {50, 50});
  EXPECT_EQ(b.state.transform_pivot, (Vec2{50, 50}));
  EXPECT_EQ(b.state.start_angle, 0.0f);
  EXPECT_EQ(b.state.start_union_bounds, (BoundingBox{{0, 0}, {100, 100}}));

  // Without a frame an earlier gesture's frame is not kept; the pivot is the joint box's
  // centre, and a move does not snap.
  b.state.start_frame_rotation = 0.5f;
  b.state.frame_rotation = 0.5f;
  // This provider setting is what leaves the selection without a frame. The rotations planted just
  // before must then read zero, which proves they were cleared and not merely never set.
  b.provider(0).own_selection = true;
  b.element(0.5f, 300, 100, 100);  // left edges half a unit apart
  b.start({a}, TransformMode::move(), {60, 60});
  EXPECT_FALSE(b.state.start_frame_bounds);
  EXPECT_FALSE(b.state.start_union_bounds);
  EXPECT_EQ(b.state.start_frame_rotation, 0.0f);
  EXPECT_EQ(b.state.frame_rotation, 0.0f);
  EXPECT_EQ(b.state.transform_pivot, (Vec2{50, 50}));
  // The pointer has not moved since the start, so any shift could only come from snapping;
  // aligning with the neighbour's left edge would put x at 0.5.
  b.drag_to({60, 60});
  EXPECT_FALSE(b.state.snap_offset_x);
  EXPECT_EQ(b.preview.get_transform(a)->position, (Vec2{0, 0}));
}

TEST(Rotate, QuarterTurnsSnapUnlessShiftAndNoRotationOrbitsUnturned) {
  struct Case {
    float degrees;
    bool shift;
    float expected_degrees;
  };
  // 88 is 2 degrees from a quarter turn and -3 is 3 degrees from zero, so both snap; 84 is 6
  // degrees away and stays as it is. With shift held, 88 stays too.
  for (const Case c : {Case{88, false, 90}, Case{84, false, 84}, Case{88, true, 88}, Case{-3, false, 0}}) {
    Board b;
    const EntityId a = b.element(0, 0, 100, 100);
    // The pointer starts directly right of the pivot (50, 50), at angle zero, so the angle of the
    // later pointer position equals the turn.
    b.start({a}, TransformMode::rotate(), {150, 50});
    const float r = c.degrees * std::numbers::pi_v<float> / 180.0f;
    // Set after the gesture has begun, so the modifier has to be read during the update and not
    // remembered from the start.
    b.input.modifiers.shift = c.shift;
    b.drag_to({50 + 100 * std::cos(r), 50 + 100 * std::sin(r)});
    EXPECT_NEAR(b.preview.get_transform(a)->rotation, c.expected_degrees * std::numbers::pi_v<float> / 180.0f, 1e-5f)
        << c.degrees;
    EXPECT_NEAR(b.state.frame_rotation, b.preview.get_transform(a)->rotation, 1e-6f);
  }

  Board b;
  const EntityId fixed = b.element(0, 0, 100, 100);
  const EntityId other = b.element(200, 0, 100, 100);
  b.world.put(fixed, NoRotation{});
  b.start({fixed, other}, TransformMode::rotate(), {250, 50});
  EXPECT_EQ(b.state.transform_pivot, (Vec2{150, 50}));
  // A quarter turn about (150, 50). The centre of the fixed box goes from (50, 50) to (150, -50);
  // as the box itself stays upright, its corner lands at (100, -100).
  b.drag_to({150, 150});
  const auto turned = *b.preview.get_transform(fixed);
  EXPECT_EQ(turned.rotation, 0.0f);
  EXPECT_NEAR(turned.position.x, 100.0f, 1e-3f);
  EXPECT_NEAR(turned.position.y, -100.0f, 1e-3f);
  EXPECT_NEAR(b.preview.get_transform(other)->rotation, std::numbers::pi_v<float> / 2, 1e-6f);
}

// The edge or corner opposite the handle stays put. Dragging the top-left by (-50, -20) makes the
// box 150 by 120, so the scale is 1.5 by 1.2 and the position moves by the same (-50, -20) to keep
// the bottom-right at (100, 100). Edge handles ignore pointer travel along the edge.
TEST(Resize, EachHandleKeepsItsAnchor) {
  struct Case {
    ResizeHandle handle;
    Vec2 start, pointer, position, scale;
  };
  const Case cases[] = {
      {ResizeHandle::TopLeft, {0, 0}, {-50, -20}, {-50, -20}, {1.5f, 1.2f}},
      {ResizeHandle::Top, {50, 0}, {70, -20}, {0, -20}, {1, 1.2f}},
      {ResizeHandle::TopRight, {100, 0}, {150, -20}, {0, -20}, {1.5f, 1.2f}},
      {ResizeHandle::Right, {100, 50}, {150, 90}, {0, 0}, {1.5f, 1}},
      {ResizeHandle::BottomRight, {100, 100}, {150, 120}, {0, 0}, {1.5f, 1.2f}},
      {ResizeHandle::Bottom, {50, 100}, {10, 120}, {0, 0}, {1, 1.2f}},
      {ResizeHandle::BottomLeft, {0, 100}, {-50, 120}, {-50, 0}, {1.5f, 1.2f}},
      {ResizeHandle::Left, {0, 50}, {-50, 0}, {-50, 0}, {1.5f, 1}},
      // Past the opposite edge: one unit wide, not mirrored.
      {ResizeHandle::Right, {100, 50}, {-30, 50}, {0, 0}, {0.01f, 1}},
  };
  for (const Case& c : cases) {
    // A fresh board for each case, so no preview or state carries over from the one before.
    Board b;
    const EntityId a = b.element(0, 0, 100, 100);
    b.start({a}, TransformMode::resize(c.handle), c.start);
    b.drag_to(c.pointer);
    const auto t = *b.preview.get_transform(a);
    const int handle = static_cast<int>(c.handle);
    EXPECT_NEAR(t.position.x, c.position.x, 1e-3f) << handle;
    EXPECT_NEAR(t.position.y, c.position.y, 1e-3f) << handle;
    EXPECT_NEAR(t.scale.x, c.scale.x, 1e-5f) << handle;
    EXPECT_NEAR(t.scale.y, c.scale.y, 1e-5f) << handle;
  }
}

TEST(Resize, AspectLockedCornerAndEdge) {
  struct Case {
    ResizeHandle handle;
    Vec2 start, pointer, position, scale;
  };
  // First case: the pointer (200, 100) projected on the diagonal (100, 100) gives (20000 + 10000)
  // / 20000 = 1.5 for both axes. Last case: the height also grows to 150 about the centre line y =
  // 50, so the top moves to -25.
  const Case cases[] = {
      // Off the diagonal, the drag's projection on it decides.
      {ResizeHandle::BottomRight, {100, 100}, {200, 100}, {0, 0}, {1.5f, 1.5f}},
      // Past the anchor: 1 %.
      {ResizeHandle::BottomRight, {100, 100}, {-50, -50}, {0, 0}, {0.01f, 0.01f}},
      // An edge scales both axes by its own axis, about the centre across.
      {ResizeHandle::Right, {100, 50}, {150, 50}, {0, -25}, {1.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    Board b;
    const EntityId a = b.element(0, 0, 100, 100);
    b.rules_for(a).locked = true;
    b.start({a}, TransformMode::resize(c.handle), c.start);
    b.drag_to(c.pointer);
    const auto t = *b.preview.get_transform(a);
    EXPECT_NEAR(t.position.x, c.position.x, 1e-3f);
    EXPECT_NEAR(t.position.y, c.position.y, 1e-3f);
    EXPECT_NEAR(t.scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(t.scale.y, c.scale.y, 1e-5f);
  }
}

TEST(Resize, SnapsOnlyAnUnrotatedFrame) {
  for (const float rotation : {0.0f, 0.5f}) {
    Board b;
    const EntityId a = b.element(0, 0, 100, 100, rotation);
    b.element(153, 0, 50, 50);  // 3 units right of where the right edge is dragged
    // Turning the handle and the target about the box's centre keeps the drag at 50 units along
    // the frame's own x axis, so without snapping both rotations give a scale of 1.5.
    const Vec2 handle = host::selection_frame::rotate_point({100, 50}, {50, 50}, rotation);
    b.start({a}, TransformMode::resize(ResizeHandle::Right), handle);
    b.drag_to(host::selection_frame::rotate_point({150, 50}, {50, 50}, rotation));
    // Snapping widens the box from 150 to 153, hence 1.53. The tops of the two boxes also line up,
    // yet only one guide is expected, because this handle changes the width alone.
    EXPECT_EQ(b.guide_count(), rotation == 0.0f ? 1u : 0u);
    EXPECT_NEAR(b.preview.get_transform(a)->scale.x, rotation == 0.0f ? 1.53f : 1.5f, 1e-5f);
  }
}

TEST(Resize, DimensionPathWritesSizePositionAndMembers) {
  Board b;
  // The frame of a group is its members'.
  const EntityId m = b.element(0, 0, 100, 100);
  const EntityId g = b.group_of({m}, 0, 0, 100, 100);
  auto& rules = b.rules_for(g);
  // Under this rule a resize changes the bounding box and leaves the scale at 1. The group stays
  // the target instead of being expanded, and its starting size is recorded for the drag to work
  // from.
  rules.dimension = true;
  b.start({g}, TransformMode::resize(ResizeHandle::TopLeft), {0, 0});
  EXPECT_EQ(b.started(), (std::vector{g}));
  EXPECT_EQ(b.state.dimension_start_sizes.at(g), (std::pair{100.0f, 100.0f}));
  b.drag_to({-50, -20});
  const auto near = [](Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
  };
  near(b.world.get<BoundingBox>(g)->max, {150, 120});
  EXPECT_EQ(b.preview.get_transform(g)->scale, (Vec2{1, 1}));
  // The drag writes the stored transform as well as the preview, and the member is shifted by the
  // same (-50, -20) as the group's corner.
  near(b.world.get<Transform>(g)->position, {-50, -20});
  near(b.preview.get_transform(g)->position, {-50, -20});
  near(b.world.get<Transform>(m)->position, {-50, -20});
}

TEST(Placement, FromWorldInvertsTheParentChainAndChildrenFollowTheirParent) {
  Board b;
  const EntityId parent = b.element(100, 50, 40, 20);
  // Replaces the plain transform with an uneven scale and a rotation, so the inverse has to undo
  // position, rotation and scale together.
  b.world.put(parent, Transform{{100, 50}, {2, 3}, 0.7f, 0});
  const EntityId child = b.element(5, 5, 10, 10);
  b.world.put(child, Parent{parent});
  const Transform wanted{{130, 90}, {2, 2}, 1.0f, 0};
  set_transform_from_world(b.world, b.preview, child, wanted);
  // Resolving back through the parent must return the wanted world placement, which checks the
  // inversion without spelling out the local values.
  const auto back = *b.preview.resolve_world_transform(b.world, child);
  EXPECT_NEAR(back.position.x, wanted.position.x, 1e-3f);
  EXPECT_NEAR(back.position.y, wanted.position.y, 1e-3f);
  EXPECT_NEAR(back.scale.x, 2.0f, 1e-5f);
  EXPECT_NEAR(back.rotation, 1.0f, 1e-5f);

  // A moved element's children are drawn from their stored placement; one that follows
  // only through its parent has no preview of its own.
  const EntityId only = b.element(1, 1, 2, 2);
  b.world.put(only, Parent{parent});
  b.world.put(only, PreviewParentOnly{});
  // A preview planted beforehand, so that its absence after the drag shows it was removed.
  b.preview.set_transform(only, Transform{});
  b.start({parent}, TransformMode::move(), {0, 0});
  b.drag_to({10, 0});
  // Equal to the stored placement, without the 10 units of the drag: the child gets those from its
  // parent, and adding them here would move it twice.
  EXPECT_EQ(b.preview.get_transform(child), *b.world.get<Transform>(child));
  EXPECT_FALSE(b.preview.get_transform(only));

  // Handle edits store their children's placements.
  apply_child_handle_preview_transforms(b.world, b.preview, {{child, Transform{{7, 7}, {1, 1}, 0, 0}}});
  EXPECT_EQ(b.world.get<Transform>(child)->position, (Vec2{7, 7}));
  EXPECT_EQ(b.preview.get_transform(child)->position, (Vec2{7, 7}));
}

TEST(MoveTransform, SnapsAtMostOnceIn16MsAndEachComputationReplacesTheGuides) {
  Board b;
  const EntityId a = b.element(0, 0, 100, 100);
  b.element(300, 0, 100, 100);  // aligned on top, centre and bottom
  b.start({a}, TransformMode::move(), {50, 50});

  b.drag_to({50.5f, 50.4f}, 100.0);
  // The raw move is (0.5, 0.4). Vertically the tops are 0.4 apart and snap to 0 with an offset of
  // -0.4; horizontally nothing is near, so 0.5 stays.
  EXPECT_EQ(b.preview.get_transform(a)->position, (Vec2{0.5f, 0}));
  EXPECT_EQ(b.guide_count(), 2u);  // top and bottom; the centre between them is dropped

  // 10 ms later the offsets and guides stay.
  b.drag_to({50.5f, 50.7f}, 110.0);
  // The raw 0.7 plus the kept offset of -0.4 gives 0.3; a newly computed snap would have pulled it
  // to 0.
  EXPECT_NEAR(b.preview.get_transform(a)->position.y, 0.3f, 1e-5f);
  EXPECT_EQ(b.guide_count(), 2u);

  // The next computation replaces them: nothing aligns any more.
  b.drag_to({50.5f, 50.4f}, 120.0);
  EXPECT_EQ(b.guide_count(), 2u);
  // 20 ms after the latest earlier drag, so the snap is computed again whichever of them did so
  // last. With the box 30 units lower, neither guides nor offset remain.
  b.drag_to({50.5f, 80}, 140.0);
  EXPECT_EQ(b.guide_count(), 0u);
  EXPECT_EQ(b.preview.get_transform(a)->position, (Vec2{0.5f, 30}));
}

}  // namespace
}  // namespace varkel_editor::tools::select
