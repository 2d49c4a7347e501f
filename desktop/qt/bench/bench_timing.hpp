#pragma once
// What the window benchmarks time with: spans in milliseconds, medians, and the event loop run
// until a condition holds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QCoreApplication>

namespace varkel_desktop_bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Runs the event loop until the condition holds; false after a minute.
template <class Condition>
bool spin_until(Condition condition) {
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Runs the event loop until the window swapped a picture published after `before`; false
// after a minute. The swaps are counted from before the turn in which the publication was
// seen: the window may swap the new picture within that same turn.
template <class Published, class Swaps>
bool spin_until_shown(Published published, std::uint64_t before, Swaps swaps) {
  auto swaps_before = swaps();
  std::optional<decltype(swaps_before)> counted_from;
  return spin_until([&] {
    if (!counted_from) {
      if (published() <= before) {
        swaps_before = swaps();
        return false;
      }
      counted_from = swaps_before;
    }
    return swaps() > *counted_from;
  });
}

// Runs the event loop until no new frame was published for `quiet_ms`: the time of the swap
// that showed the last one, or none when the board did not settle within `limit`.
template <class Published, class Swaps, class SwappedAt>
std::optional<Clock::time_point> settle(Published published, Swaps swaps, SwappedAt swapped_at, double quiet_ms,
                                        Clock::duration limit) {
  auto last = published();
  auto last_at = swapped_at();
  auto quiet_from = Clock::now();
  const auto until = Clock::now() + limit;
  while (ms_between(quiet_from, Clock::now()) < quiet_ms) {
    if (Clock::now() > until) return std::nullopt;
    // Counted before the turn that may publish, as above.
    auto counted_from = swaps();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (published() == last) continue;
    last = published();
    // A picture published while the window is waited on is waited on in its turn, counted from
    // before the turn that published it: its swap may come within this same wait, and no later
    // one need follow.
    auto turn_from = swaps();
    const bool shown = spin_until([&] {
      if (published() != last) {
        last = published();
        counted_from = turn_from;
      }
      turn_from = swaps();
      return turn_from > counted_from;
    });
    if (!shown) return std::nullopt;
    last_at = swapped_at();
    quiet_from = Clock::now();
  }
  return last_at;
}

}  // namespace varkel_desktop_bench
