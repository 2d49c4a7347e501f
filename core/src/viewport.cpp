/*
 * Animates a camera from its present position and zoom to a target. transition_to fixes the start,
 * the goal and each phase's share of the time; advance_transition then moves along by a time step
 * and writes x, y and zoom, until progress reaches 1 and the easing is cleared. A far target is
 * reached by zooming out, panning and zooming in again, while a near one skips the first phase.
 */
#include <varkel_core/viewport.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_core::viewport {

namespace {

// A near move pans at the current zoom; past either bound it is far and zooms out on the way.
constexpr float kNearDistance = 100.0f;
constexpr float kNearZoomDelta = 0.1f;

float clamp_zoom(float zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

}  // namespace

float apply(Easing easing, float t) {
  // The negated test also turns NaN into 0.
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  switch (easing) {
    case Easing::Linear: return t;
    case Easing::EaseInCubic: return t * t * t;
    case Easing::EaseOutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Easing::EaseInOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 2.0f - 2.0f * t;
      return 1.0f - u * u * u / 2.0f;
    }
  }
  return t;
}

bool Viewport::transition_to(float target_x, float target_y, float target_zoom) {
  // Targets can come from other users' views: a coordinate that is not finite keeps the
  // current one, and a NaN zoom keeps the current zoom, so the camera never turns NaN.
  if (!std::isfinite(target_x)) target_x = x;
  if (!std::isfinite(target_y)) target_y = y;
  if (std::isnan(target_zoom)) target_zoom = zoom;

  // Half the view's size in world units, taken at the zoom before the move; the return value tells
  // whether the target was in view then.
  const float hw = width * 0.5f / zoom;
  const float hh = height * 0.5f / zoom;
  const bool visible = x - hw <= target_x && target_x <= x + hw && y - hh <= target_y && target_y <= y + hh;
  const float tz = clamp_zoom(target_zoom);

  bool far = false;
  float mid = zoom;
  if (!visible) {
    const float dx = target_x - x;
    const float dy = target_y - y;
    const float d = std::sqrt(dx * dx + dy * dy);
    far = d > kNearDistance || std::fabs(zoom - tz) > kNearZoomDelta;
    if (far) {
      float smaller = std::fmin(zoom, tz);
      if (std::isnan(smaller)) smaller = zoom;
      // The farther the target, the lower the zoom while panning: from zoom 1 to zoom 1 over 2000
      // units the divisor is 2 + 1, giving a third, unless kMinZoom is higher. Up to 500 units the
      // divisor stays at 1.5.
      mid = std::fmax(smaller / (std::fmax(d / 1000.0f, 0.5f) + 1.0f), kMinZoom);
    }
  }
  if (far) {
    phase1 = 0.25f;
    phase2 = 0.5f;
    phase3 = 0.25f;
  } else {
    phase1 = 0.0f;
    phase2 = 0.5f;
    phase3 = 0.5f;
  }
  mid_zoom = mid;
  from_x = x;
  from_y = y;
  from_zoom = zoom;
  to_x = target_x;
  to_y = target_y;
  to_zoom = tz;
  duration = kTransitionSeconds;
  elapsed = 0.0f;
  easing = Easing::EaseOutCubic;
  return visible;
}

void Viewport::advance_transition(float step_seconds) {
  if (!easing) return;
  const Easing ease = *easing;
  // A negative or NaN step counts as 0, so progress does not run backwards.
  elapsed += std::fmax(step_seconds, 0.0f);
  const float p = std::fmin(elapsed / duration, 1.0f);
  // With phase1 at 0 this branch is not entered, which also avoids dividing by 0.
  if (p < phase1) {
    x = from_x;
    y = from_y;
    zoom = from_zoom + (mid_zoom - from_zoom) * apply(ease, p / phase1);
  } else if (p < phase1 + phase2) {
    // In a near move at p = 0.25 the phase is half over, and the ease-out gives 1 - 0.5 cubed =
    // 0.875 of the way.
    const float e = apply(ease, (p - phase1) / phase2);
    x = from_x * (1.0f - e) + to_x * e;
    y = from_y * (1.0f - e) + to_y * e;
    zoom = mid_zoom;
  } else {
    const float e = apply(ease, std::fmin((p - phase1 - phase2) / std::fmax(phase3, 0.001f), 1.0f));
    x = to_x;
    y = to_y;
    zoom = mid_zoom + (to_zoom - mid_zoom) * e;
  }
  zoom = clamp_zoom(zoom);
  if (p >= 1.0f) easing.reset();
}

}  // namespace varkel_core::viewport
