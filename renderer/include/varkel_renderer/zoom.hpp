#pragma once
// The ladder of zoom levels that the zoom-in and zoom-out actions step along.
#include <array>
#include <cstdint>

namespace varkel_renderer::zoom {

inline constexpr std::array<float, 15> kZoomSteps{0.02f, 0.05f, 0.1f, 0.15f, 0.2f,
                                                  0.33f, 0.5f,  0.75f, 1.0f, 1.25f,
                                                  1.5f,  2.0f,  2.5f,  3.0f, 4.0f};

// Direction 0 or more: the first level above current + 0.001; negative: the last level
// below current - 0.001. The current zoom when no level qualifies, and for NaN.
[[nodiscard]] float next_zoom_step(std::int32_t direction, float current);

}  // namespace varkel_renderer::zoom
