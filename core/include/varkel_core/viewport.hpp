#pragma once
// The board camera and its animated move to a target: zoom towards a middle zoom, pan,
// then zoom to the target zoom, each phase eased.
#include <cstdint>
#include <optional>

namespace varkel_core::viewport {

enum class Easing : std::uint8_t { Linear, EaseInCubic, EaseOutCubic, EaseInOutCubic };

// The curve's value at t, with t clamped to [0, 1] first (a NaN t counts as 0).
[[nodiscard]] float apply(Easing easing, float t);

inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 4.0f;
inline constexpr float kTransitionSeconds = 0.5f;

// Positions in board units, sizes in screen pixels, zoom in screen pixels per board unit.
struct Viewport {
  // The board point at the centre of the view.
  float x = 0.0f;
  float y = 0.0f;
  float width = 800.0f;
  float height = 600.0f;
  float zoom = 1.0f;

  // The running transition.
  float from_x = 0.0f;
  float from_y = 0.0f;
  float from_zoom = 1.0f;
  float to_x = 0.0f;
  float to_y = 0.0f;
  float to_zoom = 1.0f;
  // Held while panning.
  float mid_zoom = 1.0f;
  float duration = kTransitionSeconds;
  float elapsed = 0.0f;
  // Fractions of the duration: zoom to mid_zoom, pan, zoom to to_zoom.
  float phase1 = 0.0f;
  float phase2 = 0.0f;
  float phase3 = 0.0f;
  // None while no transition runs.
  std::optional<Easing> easing;

  // Starts an animated move towards the target, replacing a running one from wherever
  // the camera is now. Answers whether the target point was already in view. A far move
  // zooms out on the way; a target zoom outside [kMinZoom, kMaxZoom] is clamped.
  bool transition_to(float target_x, float target_y, float target_zoom);
  // Moves the running transition on by a frame's step and places the camera; the
  // transition ends once its whole duration has passed.
  void advance_transition(float step_seconds);
  [[nodiscard]] bool transition_running() const { return easing.has_value(); }
};

}  // namespace varkel_core::viewport
