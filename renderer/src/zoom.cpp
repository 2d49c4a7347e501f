/*
 * Finds the nearest zoom step above or below the current zoom, and keeps the current zoom when
 * there is none.
 */
#include <varkel_renderer/zoom.hpp>

#include <algorithm>

namespace varkel_renderer::zoom {

float next_zoom_step(std::int32_t direction, float current) {
  if (direction >= 0) {
    // Taking the first match relies on kZoomSteps ascending; the 0.001 margin skips a step the
    // zoom already sits on.
    const auto it = std::ranges::find_if(kZoomSteps, [&](float z) { return z > current + 0.001f; });
    return it == kZoomSteps.end() ? current : *it;
  }
  const auto it = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(),
                               [&](float z) { return z < current - 0.001f; });
  return it == kZoomSteps.rend() ? current : *it;
}

}  // namespace varkel_renderer::zoom
