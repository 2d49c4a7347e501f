// An elbow route at deviation weight 1 (the grid search runs) on a board of 1,000 box and
// outline obstacles of which 50 lie in the route's window, and on those 50 alone. Prints
//   lines route obstacles=1000 window=50 us=<t> window_only_us=<t> ratio=<us/window_only_us>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "route_board.hpp"

namespace {

template <class F>
double median_us(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const route_board::Board b = route_board::make_board();
  route_board::route(b.board);
  const double us = median_us(31, [&] { route_board::route(b.board); });
  const double window_us = median_us(31, [&] { route_board::route(b.window_only); });
  std::printf("lines route obstacles=%zu window=%zu us=%.1f window_only_us=%.1f ratio=%.2f\n", b.board.size(),
              b.window_only.size(), us, window_us, us / window_us);
  return 0;
}
