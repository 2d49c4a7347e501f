// Placing layout points among a box's children and scrolling clipped text to the caret.
#include <varkel_plugin_text/layout.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace varkel_plugin_text::layout {
namespace {

TEST(Placement, PlainAndRotated) {
  LayoutFrame frame;
  frame.origin = {10, 20};
  frame.dy = 5;
  EXPECT_EQ(place(frame, {0, 0}), (Point{10, 25}));
  EXPECT_EQ(place(frame, {3, 4}), (Point{13, 29}));

  frame.rotated = true;
  frame.angle = std::numbers::pi_v<float> / 2;
  frame.rotated_origin = {1, 2};
  frame.rotated_dy = 3;
  frame.pivot = {100, 200};
  // (x', y') = (1, 5) turned a quarter: (-5, 1) about the pivot.
  const Point p = place(frame, {0, 0});
  EXPECT_NEAR(p.x, 95.0f, 1e-5f);
  EXPECT_NEAR(p.y, 201.0f, 1e-5f);
}

TEST(Scroll, FollowsTheCaret) {
  struct Case {
    float available, text, current, caret_y, caret_h, scroll;
  };
  for (const auto& c : {
           Case{100, 300, 0, 150, 20, 70},    // below the view: scroll down
           Case{100, 300, 200, 150, 20, 150}, // above the view: scroll up
           Case{100, 300, 40, 60, 20, 40},    // in view: kept
           Case{100, 100.5f, 50, 150, 20, 0}, // the text fits
           Case{-10, 300, 0, 5, 20, 25},      // no room counts as 0
           Case{100, 300, 5, -20, 10, 0},     // never below 0
       }) {
    EXPECT_EQ(caret_following_scroll(c.available, c.text, c.current, c.caret_y, c.caret_h), c.scroll)
        << c.available << " " << c.current << " " << c.caret_y;
  }
}

}  // namespace
}  // namespace varkel_plugin_text::layout
