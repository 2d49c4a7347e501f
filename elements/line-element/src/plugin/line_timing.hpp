#pragma once
// The frame build's timing accumulators: thread-local cells of the thread that owns the
// board, read and zeroed by the diagnostics guard at the end of every prepare (with the
// anchors' accumulator, which the lines' resolution feeds).
#include <cstdint>

namespace varkel_plugin_line_element::line_timing {

struct Window {
  double start = 0.0;
  double total = 0.0;
  double route = 0.0;
  double contour = 0.0;
  double scan = 0.0;
  std::uint32_t prepares = 0;
};

inline thread_local double LINE_ROUTE_MS = 0.0;
inline thread_local double LINE_SCAN_MS = 0.0;
inline thread_local Window LINE_WINDOW{};

}  // namespace varkel_plugin_line_element::line_timing
