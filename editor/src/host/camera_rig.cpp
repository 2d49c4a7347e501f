/*
 * Moves the editor's view by dragging, wheel, resize, direct placement and timed transitions. Two
 * states are kept in step: the viewport, which runs transitions, and the camera, which input
 * changes first. A transition or a placement writes the viewport and copies it to the camera,
 * whereas input writes the camera and copies it back, ending any transition. Both paths finish in
 * sync, which hands the camera's values to the input state and to the world's resources, so a
 * change to the camera that skips sync stays unseen there.
 */
#include <varkel_editor/host/camera_rig.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <varkel_base/overloaded.hpp>
#include <varkel_core/components/runtime_resources.hpp>

namespace varkel_editor::host::camera_rig {

namespace camera = varkel_renderer::camera;
namespace board_input = varkel_core::input;
namespace runtime_resources = varkel_core::components::runtime_resources;
using varkel_core::Vec2;

namespace {

// The share of the view that a focused box fills.
constexpr float kFocusFill = 0.82f;
// The share of the view that fitted content fills.
constexpr float kFitFill = 0.9f;
constexpr float kMinPanZoom = 0.0001f;
// The smallest zoom change a wheel event acts on (2^-23).
constexpr float kMinZoomChange = 1.0f / 8388608.0f;
constexpr double kFloatMax = std::numeric_limits<float>::max();

// The view's side over the box's (at least 1); 0 for a box side past the float range.
float fit_ratio(float view_side, double box_side) {
  // fmax also replaces a NaN side by 1. A view of 800 over a box side of 0.5 gives 800 / 1 = 800,
  // which the caller clamps.
  box_side = std::fmax(box_side, 1.0);
  // The range is tested before the cast, because narrowing a double beyond the float range has no
  // defined result.
  return box_side > kFloatMax ? 0.0f : view_side / static_cast<float>(box_side);
}

}  // namespace

// Small deltas get a higher sensitivity, so that fine scrolling still zooms noticeably. Without
// ctrl, a delta of 4 gives 1 - 0.008 * 4 = 0.968 and a delta of 50 gives 1 - 0.002 * 50 = 0.9,
// before the clamp. With ctrl the sensitivity stays 0.001, so 4 gives 0.996. A negative delta
// gives a factor above 1 and zooms in.
float wheel_zoom_factor(float delta_y, bool ctrl) {
  const float magnitude = std::fabs(delta_y);
  float sensitivity = 0.001f;
  if (!ctrl) {
    if (magnitude < 5.0f) {
      sensitivity = 0.008f;
    } else if (magnitude < 20.0f) {
      sensitivity = 0.004f;
    } else if (magnitude < 100.0f) {
      sensitivity = 0.002f;
    }
  }
  return std::clamp(1.0f - sensitivity * delta_y, kMinWheelFactor, kMaxWheelFactor);
}

// Only the viewport is told here. The camera follows as advance copies each step over.
void CameraRig::pan_to(float x, float y, float zoom) { viewport.transition_to(x, y, zoom); }

void CameraRig::focus(const BoundingBox& box) {
  const auto centre = box.center();
  const auto size = box.size();
  // With a view of 1000 by 600 and a box of 410 by 492, the width allows 820 / 410 = 2 and the
  // height 492 / 492 = 1, so the zoom becomes 1. A side of zero gives infinity, which fmin passes
  // over for the other ratio.
  const float by_width = kFocusFill * viewport.width / size.x;
  const float by_height = kFocusFill * viewport.height / size.y;
  float zoom = std::fmin(by_width, by_height);
  if (std::isnan(zoom)) zoom = by_width;
  // A NaN zoom stays NaN here, and the transition keeps the current zoom for it.
  if (!std::isnan(zoom)) zoom = std::clamp(zoom, varkel_core::viewport::kMinZoom, varkel_core::viewport::kMaxZoom);
  viewport.transition_to(centre.x, centre.y, zoom);
}

void CameraRig::place(float x, float y, float zoom) {
  // A transition left running would overwrite this position at the next advance.
  viewport.easing.reset();
  viewport.x = x;
  viewport.y = y;
  viewport.zoom = zoom;
  copy_viewport_to_camera();
}

void CameraRig::resize(float width, float height) {
  camera.viewport_width = width;
  camera.viewport_height = height;
  viewport.width = width;
  viewport.height = height;
  sync();
}

void CameraRig::advance(float step_seconds) {
  // Leaving early keeps the camera untouched while no transition runs.
  if (!viewport.transition_running()) return;
  viewport.advance_transition(step_seconds);
  copy_viewport_to_camera();
}

// The event is applied to the camera alone, then compared with a copy taken beforehand. The
// viewport, the time of change and the shared state are updated only if the view moved, which is
// also what the result tells the caller.
bool CameraRig::apply_input(const board_input::InputEvent& event, double now_ms) {
  const camera::Camera before_input = camera;
  std::visit(varkel_base::Overloaded{
                 [&](const board_input::Pointer& p) {
                   switch (p.kind) {
                     case board_input::PointerKind::Down:
                       // A press of another button also starts a pan when a panning button is
                       // already held.
                       if (board_input::pans_view(p.button) || (p.buttons & board_input::kPanningButtons) != 0) {
                         panning = true;
                         pan_anchor = {p.x, p.y};
                       }
                       break;
                     case board_input::PointerKind::Move:
                       if (!panning) break;
                       if ((p.buttons & board_input::kPanningButtons) != 0) {
                         // The floor keeps the division finite for a zoom of zero, and fmax picks
                         // it for a NaN zoom as well.
                         const float z = std::fmax(camera.zoom, kMinPanZoom);
                         // Screen distance becomes world distance through the zoom: dragging 50 to
                         // the right at zoom 2 moves the centre 25 to the left, so the content
                         // follows the pointer.
                         camera.centre_x -= (p.x - pan_anchor.x) / z;
                         camera.centre_y -= (p.y - pan_anchor.y) / z;
                         pan_anchor = {p.x, p.y};
                       } else {
                         // A move with no panning button held means the release was not seen, so
                         // the pan ends here.
                         panning = false;
                       }
                       break;
                     case board_input::PointerKind::Up:
                     case board_input::PointerKind::Cancel: panning = false; break;
                   }
                 },
                 [&](const board_input::Wheel& w) {
                   const float factor = wheel_zoom_factor(w.delta_y, w.modifiers.ctrl);
                   const float zoom = std::clamp(camera.zoom * factor, varkel_core::viewport::kMinZoom,
                                                 varkel_core::viewport::kMaxZoom);
                   // The negated comparison also returns for a NaN zoom. At a zoom limit the clamp
                   // gives back the current zoom, and the event changes nothing.
                   if (!(std::fabs(zoom - camera.zoom) >= kMinZoomChange)) return;
                   // Moving the centre by the difference of the two readings keeps the world point
                   // under the pointer in place. If it read 100 before the zoom and 90 after, the
                   // centre moves by 10.
                   const Vec2 before = camera.screen_to_world({w.x, w.y});
                   camera.zoom = zoom;
                   const Vec2 after = camera.screen_to_world({w.x, w.y});
                   camera.centre_x += before.x - after.x;
                   camera.centre_y += before.y - after.y;
                 },
                 [](const board_input::Key&) {},
             },
             event);

  const bool changed = camera.centre_x != before_input.centre_x || camera.centre_y != before_input.centre_y ||
                       camera.zoom != before_input.zoom;
  if (!changed) return false;
  viewport.easing.reset();
  viewport.x = camera.centre_x;
  viewport.y = camera.centre_y;
  viewport.zoom = camera.zoom;
  last_viewport_change_ms = now_ms;
  sync();
  return true;
}

void CameraRig::write_world_resources() {
  world_.insert_resource(runtime_resources::CameraZoom{camera.zoom});
  world_.insert_resource(runtime_resources::CameraViewport::from_view(
      {camera.centre_x, camera.centre_y}, camera.viewport_width, camera.viewport_height, camera.zoom));
}

// Gives the placement without moving anything. In a view of 900 by 600, a box of 1000 by 300
// allows 0.9 by width and 2 by height, so the zoom is 0.9 * 0.9 = 0.81 before the clamp.
std::optional<Placement> CameraRig::fitting(const BoundingBox& box) const {
  if (viewport.width < 1.0f || viewport.height < 1.0f) return std::nullopt;
  // In double precision: records another user wrote may lie near the ends of the float
  // range, where the float sum and difference of the edges overflow to infinity.
  const double min_x = box.min.x;
  const double min_y = box.min.y;
  const double max_x = box.max.x;
  const double max_y = box.max.y;
  const double centre_x = (min_x + max_x) / 2.0;
  const double centre_y = (min_y + max_y) / 2.0;
  // The difference of two finite floats is finite in double precision, so a failure here means an
  // infinite or NaN edge.
  if (!std::isfinite(max_x - min_x) || !std::isfinite(max_y - min_y) || std::fabs(centre_x) > kFloatMax ||
      std::fabs(centre_y) > kFloatMax) {
    return std::nullopt;
  }
  const float by_width = fit_ratio(viewport.width, max_x - min_x);
  const float by_height = fit_ratio(viewport.height, max_y - min_y);
  // fmin takes the other ratio when one is not a number.
  const float zoom = std::fmin(by_width, by_height) * kFitFill;
  return Placement{static_cast<float>(centre_x), static_cast<float>(centre_y),
                   std::clamp(zoom, varkel_core::viewport::kMinZoom, varkel_core::viewport::kMaxZoom)};
}

// Built from the camera, so it shows the view as last applied and carries nothing of a transition
// in progress.
varkel_core::viewport::Viewport CameraRig::view() const {
  varkel_core::viewport::Viewport view;
  view.x = camera.centre_x;
  view.y = camera.centre_y;
  view.width = camera.viewport_width;
  view.height = camera.viewport_height;
  view.zoom = camera.zoom;
  return view;
}

void CameraRig::copy_viewport_to_camera() {
  camera.centre_x = viewport.x;
  camera.centre_y = viewport.y;
  camera.zoom = viewport.zoom;
  sync();
}

void CameraRig::sync() {
  input_.camera_position = {camera.centre_x, camera.centre_y};
  input_.zoom = camera.zoom;
  input_.viewport_size = {camera.viewport_width, camera.viewport_height};
  write_world_resources();
}

}  // namespace varkel_editor::host::camera_rig
