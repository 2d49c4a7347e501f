/*
 * Checks the easing curves and the camera transition of a viewport against values worked out by
 * hand. A test starts a transition, inspects the phase shares it planned, then gives `run` a table
 * of absolute times and expected camera states. The fixture's manual clock and viewport live for
 * the whole test, so a second table picks up where the first one stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <varkel_base/clock.hpp>
#include <varkel_core/viewport.hpp>

namespace varkel_core::viewport {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Easing, CurvesClampTheirInput) {
  // NaN compares false with everything, so a plain range check would let it through; it has to
  // come out as 0, like an input below the range.
  for (const Easing e : {Easing::Linear, Easing::EaseInCubic, Easing::EaseOutCubic, Easing::EaseInOutCubic}) {
    EXPECT_EQ(apply(e, -1.0f), 0.0f);
    EXPECT_EQ(apply(e, 2.0f), 1.0f);
    EXPECT_EQ(apply(e, kNaN), 0.0f);
  }
  EXPECT_EQ(apply(Easing::Linear, 0.25f), 0.25f);
  EXPECT_EQ(apply(Easing::EaseInCubic, 0.5f), 0.125f);
  EXPECT_EQ(apply(Easing::EaseOutCubic, 0.5f), 0.875f);
  EXPECT_EQ(apply(Easing::EaseInOutCubic, 0.5f), 0.5f);
  // 4 × 0.25³ = 0.0625, still on the accelerating half of the curve.
  EXPECT_EQ(apply(Easing::EaseInOutCubic, 0.25f), 0.0625f);
}

// Drives a viewport the way the host's frame step does: the step is the clock's advance.
class Transition : public ::testing::Test {
 protected:
  struct Row {
    double at_ms;
    float x, y, zoom;
    bool running;
  };
  void run(const std::initializer_list<Row>& rows) {
    double last = clock.now_ms();
    for (const Row& row : rows) {
      clock.set(row.at_ms);
      const double now = clock.now_ms();
      // The clock counts milliseconds and the step is in seconds: 1000 to 1062.5 gives 0.0625.
      view.advance_transition(static_cast<float>((now - last) / 1000.0));
      last = now;
      SCOPED_TRACE(testing::Message() << "at " << row.at_ms << " ms");
      EXPECT_NEAR(view.x, row.x, 1e-3f);
      EXPECT_NEAR(view.y, row.y, 1e-3f);
      EXPECT_NEAR(view.zoom, row.zoom, 1e-4f);
      EXPECT_EQ(view.transition_running(), row.running);
    }
  }
  varkel_base::clock::ManualClock clock{1000.0};
  Viewport view;
};

TEST_F(Transition, FarMoveZoomsOutPansAndZoomsIn) {
  EXPECT_FALSE(view.transition_to(5000, 0, 1));
  // The phases are shares of the whole transition, which lasts 500 ms in the table below: 125 ms
  // out, 250 ms pan, 125 ms in.
  EXPECT_EQ(view.phase1, 0.25f);
  EXPECT_EQ(view.phase2, 0.5f);
  EXPECT_EQ(view.phase3, 0.25f);
  const float mid = 1.0f / 6.0f;
  EXPECT_NEAR(view.mid_zoom, mid, 1e-6f);
  EXPECT_EQ(view.easing, Easing::EaseOutCubic);
  // Times are 1/64 s steps, so the phase edges are hit exactly.
  run({
      {1062.5, 0, 0, 1 + (mid - 1) * 0.875f, true},     // zooming out, half way
      {1125.0, 0, 0, mid, true},                        // pan starts
      {1250.0, 4375, 0, mid, true},                     // panning, half way
      {1375.0, 5000, 0, mid, true},                     // zoom in starts
      {1437.5, 5000, 0, mid + (1 - mid) * 0.875f, true},  // zooming in, half way
      {1500.0, 5000, 0, 1, false},
      {1600.0, 5000, 0, 1, false},
  });
}

TEST_F(Transition, NearPanThenAZoomPhaseThatChangesNothing) {
  view.width = 80;
  view.height = 80;
  // The target is out of view, so the call returns false, yet the zoom-out gets no time and the
  // pan takes the first 250 ms.
  EXPECT_FALSE(view.transition_to(50, 0, 1));
  EXPECT_EQ(view.phase1, 0.0f);
  EXPECT_EQ(view.phase2, 0.5f);
  EXPECT_EQ(view.phase3, 0.5f);
  EXPECT_EQ(view.mid_zoom, 1.0f);
  run({
      {1125.0, 43.75f, 0, 1, true},
      {1250.0, 50, 0, 1, true},
      {1375.0, 50, 0, 1, true},
      {1500.0, 50, 0, 1, false},
  });
}

TEST_F(Transition, VisibleTargetPansAtTheCurrentZoomThenZooms) {
  view.x = 10;
  view.y = 20;
  view.zoom = 2;
  // Moving to the current camera state still takes the full 500 ms, hence running at 1499.
  EXPECT_TRUE(view.transition_to(10, 20, 2));
  EXPECT_EQ(view.phase1, 0.0f);
  EXPECT_EQ(view.mid_zoom, 2.0f);
  run({{1250.0, 10, 20, 2, true}, {1499.0, 10, 20, 2, true}, {1500.0, 10, 20, 2, false}});

  // In view, but zooming in: pan first, then ease the zoom in the second half.
  EXPECT_TRUE(view.transition_to(100, 20, 3));
  EXPECT_EQ(view.phase3, 0.5f);
  // The clock stands at 1500 after the table above. At 1875 the zoom is halfway through its phase:
  // 2 + 1 × 0.875 = 2.875.
  run({{1750.0, 100, 20, 2, true}, {1875.0, 100, 20, 2.875f, true}, {2000.0, 100, 20, 3, false}});
}

TEST_F(Transition, TargetZoomIsClampedAndBadTargetsKeepTheCamera) {
  view.transition_to(0, 0, 10);
  EXPECT_EQ(view.to_zoom, 4.0f);
  view.transition_to(0, 0, 0.001f);
  EXPECT_EQ(view.to_zoom, 0.02f);

  // Neither transition above was advanced, so the camera these bad targets fall back to is still
  // at 0, 0 and zoom 1.
  view.transition_to(kNaN, std::numeric_limits<float>::infinity(), kNaN);
  EXPECT_EQ(view.to_x, 0.0f);
  EXPECT_EQ(view.to_y, 0.0f);
  EXPECT_EQ(view.to_zoom, 1.0f);
  view.advance_transition(1.0f);
  EXPECT_EQ(view.x, 0.0f);
  EXPECT_EQ(view.zoom, 1.0f);
}

TEST_F(Transition, ANewTransitionStartsFromWhereTheCameraIs) {
  view.width = 80;
  view.height = 80;
  view.transition_to(50, 0, 1);
  run({{1125.0, 43.75f, 0, 1, true}});
  view.transition_to(0, 0, 1);
  EXPECT_EQ(view.from_x, 43.75f);
  EXPECT_EQ(view.elapsed, 0.0f);
  // Halfway through the new pan an eighth of the distance is left: 43.75 × 0.125 = 5.46875.
  run({{1250.0, 43.75f * 0.125f, 0, 1, true}});
}

}  // namespace
}  // namespace varkel_core::viewport
