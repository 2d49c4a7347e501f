#pragma once
// The two measures every benchmark program takes: one run's time, and the middle of a set of
// samples (robust against the machine's other work).
#include <algorithm>
#include <chrono>
#include <vector>

namespace varkel_base::testing {

// 0 for no samples.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::ranges::sort(values);
  return values[values.size() / 2];
}

template <class F>
double time_us(F&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace varkel_base::testing
