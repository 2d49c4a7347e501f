// The frame build's per-run decisions: renderer by size on screen, transforms about the
// parent's centre and at the drawn scale, the content signature, culling and the chain walk.
#include <varkel_plugin_text_element/text_frame.hpp>

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>

namespace varkel_plugin_text_element::text_frame {
namespace {

using components::PreserveNonUniformTextScale;
using components::TextContent;
using varkel_core::components::Parent;

Transform placed(Vec2 position, Vec2 scale = {1, 1}, float rotation = 0.0f) {
  Transform t;
  t.position = position;
  t.scale = scale;
  t.rotation = rotation;
  return t;
}

// The size that decides is scale times font size times zoom, in pixels, and 50 itself already
// belongs to the vector side.
TEST(TextFrame, RendererBySizeOnScreen) {
  EXPECT_EQ(wanted_mode(1.0f, 40.0f, 1.2f), TextRenderMode::SignedDistance);  // 48 px
  EXPECT_EQ(wanted_mode(1.0f, 40.0f, 1.3f), TextRenderMode::Vector);          // 52 px
  EXPECT_EQ(wanted_mode(1.0f, 40.0f, 1.25f), TextRenderMode::Vector);         // exactly 50
  // The sign of a mirrored scale is dropped: 2 × 20 × 1.25 is 50 again, where a signed product of
  // -50 would fall below the threshold.
  EXPECT_EQ(wanted_mode(-2.0f, 20.0f, 1.25f), TextRenderMode::Vector);

  TextContent run = TextContent::make("a", 40.0f);
  // The last argument is the mode the run has now, and the answer is whether the new zoom asks for
  // another: 52 px does, 48 px does not.
  EXPECT_TRUE(switches_on_zoom(run, 1.0f, 1.3f, TextRenderMode::SignedDistance));
  EXPECT_FALSE(switches_on_zoom(run, 1.0f, 1.2f, TextRenderMode::SignedDistance));
  // A zoom-compensated run keeps its size on screen whatever the zoom.
  run.zoom_compensated = true;
  EXPECT_FALSE(switches_on_zoom(run, 1.0f, 8.0f, TextRenderMode::SignedDistance));
}

TEST(TextFrame, AChildTurnsAboutItsParentsBoxCentre) {
  VoskWorld world;
  const EntityId parent =
      world.spawn(placed({100, 100}, {1, 1}, std::numbers::pi_v<float> / 2.0f), BoundingBox{{0, 0}, {40, 20}});
  const EntityId child = world.spawn(placed({30, 10}), Parent{parent}, BoundingBox{{0, -8}, {10, 2}});
  const auto w = resolve_world_transform(world, child);
  ASSERT_TRUE(w);
  // (30, 10) is 10 right of the centre (20, 10); a quarter turn puts it 10 below.
  EXPECT_NEAR(w->position.x, 120.0f, 1e-4f);
  EXPECT_NEAR(w->position.y, 120.0f, 1e-4f);
  EXPECT_NEAR(w->rotation, std::numbers::pi_v<float> / 2.0f, 1e-6f);
  const TextTransformState state = transform_state(world, child, *w);
  // The parent's turn is already in the resolved position. Turning about the child's own box
  // centre, (5, -3), as well would move its origin off (120, 120).
  EXPECT_EQ(state.pivot, (Vec2{0, 0}));
  EXPECT_NEAR(state.rotation, -std::numbers::pi_v<float> / 2.0f, 1e-6f);
  EXPECT_FALSE(resolve_world_transform(world, world.spawn_empty()));
}

TEST(TextFrame, NonUniformScaleOnlyWithTheMarker) {
  VoskWorld world;
  const EntityId run = world.spawn(TextContent::make("ab", 10.0f), BoundingBox{{0, -8}, {12, 2}});
  const Transform w = placed({5, 5}, {2, 1});
  TextTransformState state = transform_state(world, run, w);
  EXPECT_EQ(state.scale, (Vec2{1, 1}));
  EXPECT_EQ(state.pivot, (Vec2{6, -3}));
  EXPECT_EQ(state.offset, (Vec2{5, 5}));
  ASSERT_TRUE(world.insert(run, PreserveNonUniformTextScale{}));
  state = transform_state(world, run, w);
  EXPECT_EQ(state.scale, (Vec2{2, 1}));
  // Scaling about the pivot alone would push the left edge away from the run's position. The
  // offset makes up for it: 11 + 6 - 2 × 6 is 5 again.
  EXPECT_EQ(state.offset, (Vec2{11, 5}));  // (2 − 1) × pivot x + x
  text_tables::ElementTransform entry;
  // A value to recognise in a field that write_into must leave alone, so that overwriting the
  // whole entry is caught.
  entry._pad1 = 7.0f;
  state.write_into(entry);
  EXPECT_EQ(entry.scale, (std::array<float, 2>{2, 1}));
  EXPECT_EQ(entry._pad1, 7.0f);
  // The box is scaled from the run's position: x from 5 + 2 × 0 to 5 + 2 × 12, y from 5 - 8 to 5 +
  // 2.
  EXPECT_EQ(run_world_bounds(world, run, w, *world.get<TextContent>(run)), (BoundingBox{{5, -3}, {29, 7}}));

  TextTransformState nan = state;
  nan.rotation = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(state.eq(state));
  EXPECT_FALSE(nan.eq(nan));
}

TEST(TextFrame, SignatureFollowsContentNotPlacement) {
  const TextContent base = TextContent::make("Hi", 12.0f);
  const std::uint64_t s = content_signature(base);
  TextContent moved = base;
  moved.world_pivot = Vec2{3, 4};
  moved.zoom_compensated = true;
  moved.extra_color = components::RunColor{1, 1, 1, 1};
  EXPECT_EQ(content_signature(moved), s);
  // The unary plus turns each lambda into a plain function pointer; without it the list would hold
  // five different types and auto could not deduce one.
  for (auto change : {+[](TextContent& t) { t.color[0] = 1.0f; }, +[](TextContent& t) { t.max_width = 0.0f; },
                      +[](TextContent& t) { t.bold = true; }, +[](TextContent& t) { t.line_spacing = 1.0f; },
                      +[](TextContent& t) { t.font_id = "dejavu-sans"; }}) {
    TextContent changed = base;
    change(changed);
    EXPECT_NE(content_signature(changed), s);
  }
}

TEST(TextFrame, EstimatedBoundsAndTouchingEdgesAreVisible) {
  VoskWorld world;
  const TextContent run = TextContent::make("Hello", 20.0f);
  const EntityId e = world.spawn(run);
  const BoundingBox b = run_world_bounds(world, e, placed({10, 10}), run);
  // The entity has no box, so the extent is estimated from five characters: 10 - 0.8 × 20 at the
  // top and 10 + 5 × 0.6 × 20 at the right.
  EXPECT_FLOAT_EQ(b.min.y, -6.0f);
  EXPECT_FLOAT_EQ(b.max.x, 70.0f);
  EXPECT_TRUE(intersects(b, BoundingBox{{70, 16}, {100, 100}}));
  EXPECT_FALSE(intersects(b, BoundingBox{{70.01f, 0}, {100, 100}}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so a box with a NaN edge counts as out of view.
  EXPECT_FALSE(intersects(BoundingBox{{nan, 0}, {1, 1}}, BoundingBox{{0, 0}, {10, 10}}));
}

TEST(TextFrame, AMoveReachesARunThroughThirtyOneAncestors) {
  VoskWorld world;
  std::vector<EntityId> chain{world.spawn_empty()};
  // The run is the last of 34 entities and has 33 ancestors, so depth 32 exists and is missed
  // because of the walk's limit, not for want of a parent.
  for (int i = 0; i < 33; ++i) chain.push_back(world.spawn(Parent{chain.back()}));
  const EntityId run = chain.back();
  const auto ancestor = [&](int depth) { return chain[chain.size() - 1 - static_cast<std::size_t>(depth)]; };
  EXPECT_TRUE(moved_with_chain(world, run, {ancestor(31)}, {}));
  EXPECT_FALSE(moved_with_chain(world, run, {ancestor(32)}, {}));
  EXPECT_TRUE(moved_with_chain(world, run, {run}, {}));
  // A previewed parent counts; the run's own preview is its own business.
  EXPECT_TRUE(moved_with_chain(world, run, {}, {ancestor(1)}));
  EXPECT_FALSE(moved_with_chain(world, run, {}, {run}));
  // A cycle ends the walk.
  const EntityId a = world.spawn_empty();
  const EntityId b = world.spawn(Parent{a});
  ASSERT_TRUE(world.insert(a, Parent{b}));
  // The one moved entity lies outside the loop of a and b, so no hit can end the walk early, and
  // the call must still return.
  EXPECT_FALSE(moved_with_chain(world, b, {world.spawn_empty()}, {}));
}

}  // namespace
}  // namespace varkel_plugin_text_element::text_frame
