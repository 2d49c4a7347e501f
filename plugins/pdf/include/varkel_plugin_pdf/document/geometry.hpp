#pragma once
// Points, polylines and fill rules shared by path reading and triangulation.
#include <cstdint>
#include <vector>

namespace varkel_plugin_pdf::document::path {

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A flattened subpath; a closed one may or may not repeat its start at the end.
struct Polyline {
  std::vector<Vec2> points;
  bool closed = false;
};

enum class FillRule : std::uint8_t { EvenOdd, NonZero };

}  // namespace varkel_plugin_pdf::document::path
