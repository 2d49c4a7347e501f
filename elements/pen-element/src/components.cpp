/*
 * Computes the box a stroke's ink covers by widening over its points and handle tips, which are
 * stored as offsets from their point.
 */
#include <varkel_plugin_pen_element/components.hpp>

#include <algorithm>

namespace varkel_plugin_pen_element::components {

BoundingBox Stroke::bounds() const {
  // Returns before points[0] is read; an empty stroke gets no thickness margin either.
  if (points.empty()) return {};
  BoundingBox box{points[0], points[0]};
  const auto widen = [&box](Vec2 p) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  };
  for (const Vec2 p : points) widen(p);
  if (handles) {
    // Entries beyond the last point have no point to hang from.
    const std::size_t count = std::min(handles->size(), points.size());
    for (std::size_t i = 0; i < count; ++i) {
      const Vec2 p = points[i];
      if (const auto& in = (*handles)[i].in) widen({p.x + in->x, p.y + in->y});
      if (const auto& out = (*handles)[i].out) widen({p.x + out->x, p.y + out->y});
    }
  }
  // Points (0, 0) and (10, 0) with thickness 4 give (-2, -2) to (12, 2).
  const float half = thickness / 2.0f;
  return {{box.min.x - half, box.min.y - half}, {box.max.x + half, box.max.y + half}};
}

}  // namespace varkel_plugin_pen_element::components
