/*
 * Decides whether a board must be drawn again and draws it into one of a ring of render targets.
 * fit_surface matches targets and host to the surface and picks the target index; redraw then
 * draws into that index if frame_changed has found a change. SurfaceState links the two, so redraw
 * draws nothing until has_targets is set.
 */
#include <varkel_session/board_frame.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace varkel_session::board_frame {

namespace {

// The range checks precede the cast because converting an out-of-range double to an integer is
// undefined. For uint32, -5 gives 0 and 1e12 gives 4294967295; NaN gives 0.
template <class T>
T rounded_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

}  // namespace

// 1500 physical pixels at scale 1.5 give 1000. A zero, negative or NaN scale counts as 1, and the
// result is at least 1.
std::uint32_t logical_side(std::uint32_t physical, float scale_factor) {
  const double scale = scale_factor > 0.0f ? scale_factor : 1.0;
  const auto side = rounded_saturating<std::uint32_t>(static_cast<double>(physical) / scale);
  return side < 1 ? 1 : side;
}

bool fit_surface(varkel_editor::host::RenderHost& host, SurfaceState& state, const Surface& surface) {
  state.scale_factor = surface.scale_factor > 0.0f ? surface.scale_factor : 1.0f;
  const std::array<std::uint32_t, 2> size{surface.width, surface.height};
  // Without a target, has_targets stays false and the next call counts as resized again.
  const bool resized = size != state.size || !state.has_targets;
  if (resized) {
    if (surface.target) {
      surface.target->make_targets(surface.width, surface.height, kTargetCount);
      state.has_targets = true;
    }
    state.index = 0;
    host.resize(logical_side(surface.width, state.scale_factor), logical_side(surface.height, state.scale_factor),
                surface.width, surface.height, state.scale_factor);
    state.size = size;
  }
  state.index = (state.index + 1) % kTargetCount;
  return resized;
}

// Consumes the host's render request, so a second call in the same frame can answer differently.
bool frame_changed(varkel_editor::host::RenderHost& host, const Signals& signals, const ChangeStamp& stamp) {
  // A changed frame answers a pending request as well: left standing, it would stretch the
  // window by a frame.
  const bool requested = std::exchange(host.render_requested, false);
  return signals.input || signals.remote || signals.presence || signals.uploads || signals.resized ||
         host.world.version() != stamp.last_version || host.camera_rig.viewport.transition_running() ||
         host.needs_continuous_update() || requested;
}

void stamp_change(ChangeStamp& stamp, double ms) {
  stamp.last_change_ms = ms;
  ++stamp.changes;
}

bool redraw(varkel_editor::host::RenderHost& host, const Signals& signals, ChangeStamp& stamp, double now_ms,
            const Surface* surface, const SurfaceState& state) {
  if (frame_changed(host, signals, stamp)) stamp_change(stamp, now_ms);
  bool drawn = false;
  // A frame inside the window with no change since the last drawn one would draw the picture
  // already shown: on a large board that is a whole frame's work after every input.
  if (stamp.changes != stamp.drawn_changes && now_ms - stamp.last_change_ms < kRedrawWindowMs && surface &&
      surface->target && state.has_targets) {
    surface->target->draw(host, state.index, state.size[0], state.size[1]);
    // Set only after a draw: with no surface, changes stays ahead and later frames retry until the
    // window has passed.
    stamp.drawn_changes = stamp.changes;
    drawn = true;
  }
  // Read after the draw, so a version bump during drawing does not count as a change next frame.
  stamp.last_version = host.world.version();
  return drawn;
}

std::int32_t zoom_percent(float zoom) { return rounded_saturating<std::int32_t>(static_cast<double>(zoom) * 100.0); }

}  // namespace varkel_session::board_frame
