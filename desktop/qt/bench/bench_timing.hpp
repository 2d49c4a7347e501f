#pragma once
// What the window benchmarks time with: spans in milliseconds, medians, and the event loop run
// until a condition holds.
#include <algorithm>
#include <chrono>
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

}  // namespace varkel_desktop_bench
