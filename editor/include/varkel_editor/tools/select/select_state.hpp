#pragma once
// The select tool's memory between inputs, kept in the preview under "select.state" so
// that it survives switching tools and the render host can read it: the transform in
// progress with everything it started from, handle and detach drags, pending clicks and
// the timing of snaps, hover picks and live previews.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_editor/host/handles.hpp>

namespace varkel_editor::tools::select {

using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_editor::host::handles::ResizeHandle;

// What a drag of the selection does; a resize carries the frame handle being dragged.
struct TransformMode {
  enum class Kind : std::uint8_t { None, Move, Resize, Rotate };
  Kind kind = Kind::None;
  // Read only for Resize.
  ResizeHandle handle = ResizeHandle::TopLeft;

  [[nodiscard]] static TransformMode none() { return {}; }
  [[nodiscard]] static TransformMode move() { return {Kind::Move, ResizeHandle::TopLeft}; }
  [[nodiscard]] static TransformMode rotate() { return {Kind::Rotate, ResizeHandle::TopLeft}; }
  [[nodiscard]] static TransformMode resize(ResizeHandle handle) { return {Kind::Resize, handle}; }

  // Handles compare only between resizes.
  friend bool operator==(const TransformMode& a, const TransformMode& b) {
    return a.kind == b.kind && (a.kind != Kind::Resize || a.handle == b.handle);
  }
};

// Component records by type name, as captured before an edit for its undo entry.
using ComponentSnapshot = std::vector<std::pair<std::string, Json>>;

// A drag of one of an element's own handles.
struct HandleEditState {
  std::vector<std::pair<EntityId, ComponentSnapshot>> snapshots;
  // The stored placements of the children the handle moves, to put back on a cancel.
  std::vector<std::pair<EntityId, Transform>> child_start_transforms;
  EntityId entity;
  Vec2 handle_start;
  std::uint32_t handle_id = 0;
  // The pointer has travelled the click distance.
  bool started = false;
};

// An element being dragged out of its container: the records of the copy to create, and
// the entity reserved for it once the drag has travelled the click distance.
struct DetachDragState {
  std::vector<Json> components;
  std::optional<EntityId> spawned;
};

// The click action of the pressed element, resolved at pointer up.
struct PendingClickAction {
  std::optional<varkel_core::ui_event::UIEvent> event;
};

// One element taking part in a transform: its world placement at the start and its own
// pivot relative to its position.
struct StartTransform {
  EntityId entity;
  Transform transform;
  Vec2 pivot_offset;
};

// An entity that rides along with a move: its stored placement at the start and the
// leader whose preview movement it copies.
struct FollowerStart {
  EntityId entity;
  Transform transform;
  EntityId leader;
};

struct SelectState {
  std::vector<Vec2> lasso_screen_points;
  std::vector<Vec2> lasso_world_points;
  std::vector<StartTransform> start_transforms;
  // Leaders before their followers.
  std::vector<FollowerStart> followers;
  std::optional<HandleEditState> handle_edit;
  std::optional<DetachDragState> detach_drag;
  std::optional<PendingClickAction> pending_click;
  varkel_core::preview::CursorStyle hover_cursor;
  std::optional<float> snap_offset_x;
  std::optional<float> snap_offset_y;
  // Width and height at the start of each target that resizes by its own size.
  std::map<EntityId, std::pair<float, float>> dimension_start_sizes;
  std::map<EntityId, ComponentSnapshot> component_snapshots;
  std::optional<EntityId> pending_pick;
  std::optional<EntityId> last_picked;
  // Screen pixels.
  Vec2 press_position;
  Vec2 transform_start_pointer;
  Vec2 transform_pivot;
  // Milliseconds of the shared clock; 0 is never.
  double last_preview_ms = 0.0;
  double last_snap_ms = 0.0;
  double last_hover_pick_ms = 0.0;
  std::optional<BoundingBox> start_frame_bounds;
  std::optional<BoundingBox> start_union_bounds;
  float start_frame_rotation = 0.0f;
  float start_angle = 0.0f;
  float frame_rotation = 0.0f;
  bool drag_select_started = false;
  bool press_on_selection = false;
  bool press_in_progress = false;
  bool transform_moved = false;
  // The last pointer move of a Move was not applied: the drag cache had no snapshot yet.
  bool move_held_back = false;
  // 0 none, 1 marquee, 2 lasso.
  std::uint8_t gesture = 0;
  TransformMode transform_mode;
};

// A copy of the state the preview keeps; a fresh record when it keeps none of this type.
[[nodiscard]] SelectState load_select_state(const varkel_core::preview::PreviewState& preview);
// Written back without raising the preview's changed flag.
void save_select_state(varkel_core::preview::PreviewState& preview, SelectState state);

}  // namespace varkel_editor::tools::select
