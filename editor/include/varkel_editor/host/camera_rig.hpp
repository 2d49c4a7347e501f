#pragma once
// The board camera as the host holds it: the animated viewport, the drawing camera, the pan
// by pointer drag and the times of the last moves. Every camera change goes through here and
// reaches the tools' input state and the world's camera resources in the same step, so the
// copies never disagree.
#include <optional>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/input.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_editor::host::camera_rig {

using varkel_core::components::BoundingBox;

// The wheel's zoom factor per event stays within these.
inline constexpr float kMinWheelFactor = 0.9f;
inline constexpr float kMaxWheelFactor = 1.1f;

// The factor one wheel event multiplies the zoom by.
[[nodiscard]] float wheel_zoom_factor(float delta_y, bool ctrl);

// A camera placement: centre and zoom.
struct Placement {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  friend bool operator==(const Placement&, const Placement&) = default;
};

class CameraRig {
 public:
  // Both must outlive the rig.
  CameraRig(varkel_core::world::VoskWorld& world, varkel_core::tools::tool_input::InputState& input)
      : world_(world), input_(input) {}
  CameraRig(const CameraRig&) = delete;
  CameraRig& operator=(const CameraRig&) = delete;

  // An animated move to centre (x, y) at the zoom.
  void pan_to(float x, float y, float zoom);
  // An animated move showing the world box in 82 % of the view.
  void focus(const BoundingBox& box);
  // Places the camera at once, cancelling any transition.
  void place(float x, float y, float zoom);
  // The view's logical size.
  void resize(float width, float height);
  // Moves a running transition on by the frame's step (seconds).
  void advance(float step_seconds);
  // The pan by a middle or secondary drag and the wheel zoom of one input; answers whether the
  // camera moved, and then stops any transition and stamps the change with `now_ms`.
  bool apply_input(const varkel_core::input::InputEvent& event, double now_ms);
  // Writes the camera into the world's camera resources (each frame, before the systems).
  void write_world_resources();

  // The placement that shows the whole box with a margin; none for a view under 1 x 1.
  [[nodiscard]] std::optional<Placement> fitting(const BoundingBox& box) const;

  // The camera as a viewport record: what the tools' input state is computed from.
  [[nodiscard]] varkel_core::viewport::Viewport view() const;

  varkel_core::viewport::Viewport viewport;
  varkel_renderer::camera::Camera camera;
  bool panning = false;
  varkel_core::Vec2 pan_anchor;
  double last_viewport_change_ms = 0.0;
  double last_viewport_changed_update_ms = 0.0;

 private:
  void copy_viewport_to_camera();
  void sync();

  varkel_core::world::VoskWorld& world_;
  varkel_core::tools::tool_input::InputState& input_;
};

}  // namespace varkel_editor::host::camera_rig
