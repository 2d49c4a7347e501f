// The shared countdown: seconds shown, revisions, and the overlay's three forms.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_shell/timer.hpp>

namespace varkel_shell {
namespace {

// Sets the fields directly, without going through bump_rev, so the revision keeps its initial
// value.
Timer timer_of(TimerStatus status, std::int64_t remaining, std::int64_t duration = 0,
               std::optional<double> ends_at = std::nullopt) {
  Timer timer;
  timer.status = status;
  timer.remaining_sec = remaining;
  timer.duration_sec = duration;
  timer.ends_at = ends_at;
  return timer;
}

// The stored remaining seconds are 0, so whatever a running timer shows can only come from its end
// time.
Timer running(double ends_at, std::int64_t duration = 60) { return timer_of(TimerStatus::Running, 0, duration, ends_at); }

// A started second counts as a whole one: 1 ms left shows 1, and 1000.5 ms shows 2.
TEST(TimerTest, SecondsLeftRoundUpAndNeverGoNegative) {
  const double now = 1'000'000.0;
  EXPECT_EQ(live_remaining(running(now + 1), now), 1);
  EXPECT_EQ(live_remaining(running(now + 1000.5), now), 2);
  EXPECT_EQ(live_remaining(running(now - 5000), now), 0);
  EXPECT_EQ(live_remaining(running(std::nan("")), now), 0);
  // Converting a double beyond the integer's range is undefined in C++, so the value has to be
  // capped before the cast.
  EXPECT_EQ(live_remaining(running(now + 1e300), now), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(live_remaining(timer_of(TimerStatus::Running, 0), now), 0);
  EXPECT_EQ(live_remaining(timer_of(TimerStatus::Stopped, -5), now), 0);
  // A paused timer shows its stored 42 seconds and ignores the end time, which is 9 seconds away.
  EXPECT_EQ(live_remaining(timer_of(TimerStatus::Paused, 42, 60, now + 9000), now), 42);
}

// A revision is the clock's time, or one more than the last revision when the clock is not ahead
// of it. NaN cannot be compared, so it gives way to the clock.
TEST(TimerTest, EveryChangeGetsANewerRevision) {
  Timer timer;
  bump_rev(timer, 5000);
  EXPECT_EQ(timer.rev, 5000);
  bump_rev(timer, 5000);
  EXPECT_EQ(timer.rev, 5001);
  timer.rev = std::nan("");
  bump_rev(timer, 7000);
  EXPECT_EQ(timer.rev, 7000);

  Timer ticking = running(10'000, 300);
  ticking.rev = 9000;
  // The clock is behind the revision, 8000 against 9000, so the result is 9001. The remaining
  // seconds return to the full duration.
  stop(ticking, 8000);
  EXPECT_EQ(ticking.status, TimerStatus::Stopped);
  EXPECT_EQ(ticking.remaining_sec, 300);
  EXPECT_EQ(ticking.ends_at, std::nullopt);
  EXPECT_EQ(ticking.rev, 9001);
}

TEST(TimerTest, TheOverlayOfEachState) {
  using enum TimerControl;
  EXPECT_EQ(timer_view(timer_of(TimerStatus::Stopped, 605), 0).label, "10:05");
  // Minutes run on past 99 and are not turned into hours.
  EXPECT_EQ(timer_view(timer_of(TimerStatus::Stopped, 6000), 0).label, "100:00");

  const TimerView stopped = timer_view(timer_of(TimerStatus::Stopped, 60, 60), 0);
  EXPECT_EQ(stopped.controls,
            (std::vector{Minus, Label, Plus, Divider, Chip10Min, Chip5Min, Chip3Min, StartPause, Close}));
  // Stopped and paused timers give the same split of 1 to 1000, whatever time they have left.
  EXPECT_EQ(std::pair(stopped.fill_weight, stopped.rest_weight), std::pair(1u, 1000u));

  const TimerView paused = timer_view(timer_of(TimerStatus::Paused, 30), 0);
  EXPECT_EQ(paused.controls, (std::vector{Minus, Label, Plus, Divider, Stop, StartPause, Close}));
  EXPECT_EQ(std::pair(paused.fill_weight, paused.rest_weight), std::pair(1u, 1000u));

  const TimerView half = timer_view(running(30'000, 60), 0);
  EXPECT_EQ(half.controls, (std::vector{Label, Divider, Add30Sec, Add1Min, Add5Min, Stop, StartPause, Close}));
  // 30 of 60 seconds are left, so the thousand parts split evenly.
  EXPECT_EQ(std::pair(half.fill_weight, half.rest_weight), std::pair(500u, 500u));
  EXPECT_FALSE(half.warning);
  EXPECT_FLOAT_EQ(half.fill_alpha, 0.8f);
}

TEST(TimerTest, TheLastTenSecondsBlink) {
  EXPECT_TRUE(timer_view(running(1200 + 10'000), 1200).warning);
  EXPECT_FALSE(timer_view(running(1200 + 11'000), 1200).warning);
  EXPECT_FALSE(timer_view(timer_of(TimerStatus::Paused, 5, 60), 1200).warning);
  // Both timers have 5 seconds left, so the different alpha comes from the clock's time alone.
  EXPECT_FLOAT_EQ(timer_view(running(1200 + 5000), 1200).fill_alpha, 0.85f);
  EXPECT_FLOAT_EQ(timer_view(running(600 + 5000), 600).fill_alpha, 0.3f);
}

}  // namespace
}  // namespace varkel_shell
