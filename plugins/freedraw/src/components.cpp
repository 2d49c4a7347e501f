/*
 * Computes the box around a stroke's points and joins the four pieces of an outline into one
 * closed loop.
 */
#include <varkel_plugin_freedraw/components.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_plugin_freedraw::components {

BoundingBox FreedrawGeometry::bounds() const {
  if (points.empty()) return {};
  BoundingBox box{points.front(), points.front()};
  for (const Vec2 p : points) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  }
  return box;
}

std::vector<Vec2> OutlineSides::flat() const {
  std::vector<Vec2> out;
  out.reserve(left.size() + end_cap.size() + right.size() + start_cap.size());
  const auto keep = [&out](Vec2 p) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back(p);
  };
  std::ranges::for_each(left, keep);
  std::ranges::for_each(end_cap, keep);
  // The right side was collected from start to end like the left, so it is walked backwards to
  // carry the loop home from the end cap.
  std::for_each(right.rbegin(), right.rend(), keep);
  std::ranges::for_each(start_cap, keep);
  return out;
}

}  // namespace varkel_plugin_freedraw::components
