/*
 * Checks how animated values are worked out at a frame, on keyframe lists built directly in the
 * tests without parsing a file. A value is either constant or a list of keyframes; evaluating a
 * list finds the pair around the frame, then eases, holds or interpolates between them. Transforms
 * evaluate their parts the same way and combine them into one matrix. The last test compares the
 * two ways of finding the pair, chosen by the list's ascending flag, on random lists.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include <varkel_plugin_animation/lottie/model.hpp>

namespace varkel_plugin_animation::lottie {
namespace {

// From 0 at frame 0 to 100 at frame 10. Easing and hold sit on the first keyframe because they
// govern the stretch that leaves it. The closing true states that the times ascend.
Value<float> ramp(std::optional<BezierEasing> easing = std::nullopt, bool hold = false) {
  return Value<float>{Keyframes<float>{{{0.0f, 0.0f, easing, hold}, {10.0f, 100.0f, std::nullopt, false}}, true}};
}

TEST(KeyframeEvaluation, BracketsEasesAndHoldsBetweenKeyframes) {
  EXPECT_EQ(Value<float>{7.0f}.evaluate(-10.0f), 7.0f);
  EXPECT_EQ(Value<float>{7.0f}.evaluate(1000.0f), 7.0f);

  const Value<float> linear = ramp();
  EXPECT_EQ(linear.evaluate(5.0f), 50.0f);
  EXPECT_EQ(linear.evaluate(10.0f), 100.0f);
  EXPECT_EQ(linear.evaluate(-3.0f), 0.0f);
  EXPECT_EQ(linear.evaluate(20.0f), 100.0f);
  // NaN compares false with every time, so no pair brackets it; the first value is expected, not
  // NaN.
  EXPECT_EQ(linear.evaluate(std::nanf("")), 0.0f);

  const Value<float> eased = ramp(BezierEasing{0.42f, 0.0f, 0.58f, 1.0f});
  // This curve is symmetric, so halfway in time is halfway in value, while a quarter of the way
  // has covered only about 12.9 of 100.
  EXPECT_NEAR(eased.evaluate(5.0f), 50.0f, 1e-3);
  EXPECT_NEAR(eased.evaluate(2.5f), 12.9f, 0.1);

  const Value<float> held = ramp(std::nullopt, true);
  for (float frame : {0.0f, 5.0f, 9.99f}) EXPECT_EQ(held.evaluate(frame), 0.0f) << frame;
  EXPECT_EQ(held.evaluate(10.0f), 100.0f);

  // The times run backwards, so the list is marked as not ascending. No blend happens between the
  // two: the first listed value holds throughout.
  const Value<float> reversed{Keyframes<float>{{{10.0f, 1.0f, std::nullopt, false}, {0.0f, 2.0f, std::nullopt, false}},
                                               false}};
  for (float frame : {0.5f, 5.0f, 9.5f}) EXPECT_EQ(reversed.evaluate(frame), 1.0f) << frame;

  const Value<Vec2> moving{Keyframes<Vec2>{{{0.0f, {0, 10}, std::nullopt, false}, {4.0f, {8, 30}, std::nullopt, false}},
                                           true}};
  // Frame 1 of 4 is a quarter of the way: 0 + 8/4 = 2 and 10 + 20/4 = 15.
  EXPECT_EQ(moving.evaluate(1.0f), (Vec2{2, 15}));
  const Value<Color> fading{Keyframes<Color>{{{0.0f, {1, 0, 0}, std::nullopt, false}, {2.0f, {0, 0, 1}, std::nullopt, false}},
                                             true}};
  EXPECT_EQ(fading.evaluate(1.0f), (Color{0.5f, 0.0f, 0.5f}));
}

TEST(KeyframeEvaluation, EasingKeepsItsEndsAndFollowsTheCurve) {
  EXPECT_NEAR((BezierEasing{0, 0, 1, 1}.evaluate(0.3f)), 0.3f, 1e-6);
  EXPECT_NEAR((BezierEasing{0.42f, 0, 0.58f, 1}.evaluate(0.25f)), 0.129f, 1e-3);
  // The last two have control points outside 0 to 1. The ends must still be exact, or a value
  // would jump at its keyframes.
  for (const BezierEasing easing : {BezierEasing{0.42f, 0, 0.58f, 1}, BezierEasing{0, 2, 1, -1}, BezierEasing{5, 5, -3, 0}}) {
    EXPECT_EQ(easing.evaluate(0.0f), 0.0f);
    EXPECT_EQ(easing.evaluate(1.0f), 1.0f);
    EXPECT_TRUE(std::isfinite(easing.evaluate(0.5f)));
  }
}

TEST(KeyframeEvaluation, TransformsPlaceRotateAndScaleAboutTheAnchor) {
  Transform transform;
  transform.anchor = Value<Vec2>{Vec2{50, 50}};
  transform.position = Value<Vec2>{Vec2{50, 50}};
  transform.scale = Value<Vec2>{Vec2{200, 200}};
  const Affine scaled = transform.evaluate(0.0f);
  EXPECT_EQ(scaled.apply({50, 50}), (Vec2{50, 50}));
  // Scale is in percent and works about the anchor: 10 to its right doubles to 20, so 60 lands on
  // 70.
  EXPECT_EQ(scaled.apply({60, 50}), (Vec2{70, 50}));
  transform.skew = Value<float>{30.0f};
  transform.skew_axis = Value<float>{45.0f};
  // Setting a skew leaves the matrix unchanged.
  EXPECT_EQ(transform.evaluate(0.0f), scaled);

  Transform turned;
  turned.anchor = Value<Vec2>{Vec2{10, 10}};
  turned.position = Value<Vec2>{Vec2{100, 0}};
  turned.rotation = Value<float>{90.0f};
  // One to the right of the anchor turns to one along positive y, then moves with the anchor to
  // (100, 0), giving (100, 1).
  const Vec2 p = turned.evaluate(0.0f).apply({11, 10});
  EXPECT_NEAR(p.x, 100.0f, 1e-5);
  EXPECT_NEAR(p.y, 1.0f, 1e-5);
}

TEST(KeyframeEvaluation, BinarySearchFindsWhatTheScanFinds) {
  // A new seed for each run; the trace prints it so that a failing list can be built again.
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> count(1, 40);
  std::uniform_int_distribution<int> step(0, 3);  // 0: an equal time
  std::uniform_real_distribution<float> frame(-5.0f, 130.0f);
  for (int list = 0; list < 10'000; ++list) {
    Keyframes<float> ascending;
    float time = frame(random) / 4.0f;
    for (int i = count(random); i > 0; --i) {
      ascending.frames.push_back({time, static_cast<float>(i), std::nullopt, step(random) == 1});
      time += static_cast<float>(step(random));
    }
    Keyframes<float> scanned = ascending;
    scanned.ascending = false;
    for (int probe = 0; probe < 8; ++probe) {
      // The first probe falls exactly on a keyframe's time, where equal times make the choice of
      // pair delicate; random frames would seldom hit one.
      const float at = probe == 0 ? ascending.frames[ascending.frames.size() / 2].time : frame(random);
      ASSERT_EQ(bracket(ascending, at), bracket(scanned, at)) << "list " << list << " frame " << at;
    }
  }
}

}  // namespace
}  // namespace varkel_plugin_animation::lottie
