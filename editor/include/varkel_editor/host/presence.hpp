#pragma once
// Other users of the board as the host shows them: their last preview message each, their
// drags and handle edits shown for one frame without touching what is stored, their laser
// points, their cursors as named badges that do not overlap and the elements they hold
// locked. Presence is only read here; nothing goes back to the service.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_editor/host/camera_rig.hpp>
#include <varkel_editor/host/event_hub.hpp>

namespace varkel_editor::host::helpers {

// A user's stable colour (red, green, blue, alpha in 0..1), from the hash of the user id.
[[nodiscard]] std::array<float, 4> color_for_user(std::string_view user_id);
// "#rrggbb", lower case, no alpha.
[[nodiscard]] std::string color_hex(const std::array<float, 4>& color);

}  // namespace varkel_editor::host::helpers

namespace varkel_editor::host::presence {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

// Default colour of a laser point that names none.
inline constexpr std::array<float, 3> kDefaultLaserColor{0.94f, 0.27f, 0.27f};

// One remote user's last message, after merging it with the one before.
struct RemotePreview {
  std::string display_name;
  Json payload;
  double last_seen_ms = 0.0;
  // When "transforms" or "handle_edit" last changed: a drag that keeps repeating itself
  // ends all the same.
  double transform_changed_ms = 0.0;
};

// One cursor badge; offsets and width in screen pixels, the rotation in radians.
struct CursorOverlayData {
  std::string user_id;
  std::string display_name;
  std::string color_hex;
  std::string text_color;
  float world_x = 0.0f;
  float world_y = 0.0f;
  float badge_width = 0.0f;
  float badge_offset_x = 0.0f;
  float badge_offset_y = 0.0f;
  float arrow_rotation = 0.0f;
  float arrow_offset_x = 0.0f;
  float arrow_offset_y = 0.0f;
};

// One outline of an element another user holds; a box in world units.
struct LockOverlayData {
  std::string user_id;
  std::string display_name;
  std::string color_hex;
  double entity = 0.0;
  float wx = 0.0f;
  float wy = 0.0f;
  float ww = 0.0f;
  float wh = 0.0f;
};

// What a presence step leaves to the host: a flush of the queued events, a frame.
struct Outcome {
  bool flush = false;
  bool render = false;
};

// The badge width for a display name: 20 px and 7.5 px per byte, within 60..200.
[[nodiscard]] float badge_width(std::string_view display_name);

class RemotePresence {
 public:
  // Everything given must outlive the part.
  RemotePresence(varkel_core::world::VoskWorld& world, varkel_core::preview::PreviewState& preview,
                 const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
                 const varkel_core::component_registry::ComponentRegistry* components,
                 const camera_rig::CameraRig& camera, event_hub::EventHub& events,
                 const varkel_base::clock::Clock& clock)
      : world_(world),
        preview_(preview),
        bounds_(bounds),
        components_(components),
        camera_(camera),
        events_(events),
        clock_(clock) {}
  RemotePresence(const RemotePresence&) = delete;
  RemotePresence& operator=(const RemotePresence&) = delete;

  // Feeds a "laser" point into the trails; answers whether a frame is wanted.
  bool apply_remote_laser(const std::string& user_id, const Json& payload);
  // Merges a message into the user's preview and emits what changed.
  Outcome apply_remote_preview(const std::string& user_id, Json payload);

  // The frame's first half: expires old previews and puts the live ones' transforms and
  // handle edit into the preview (never over a local one) and their sizes into the world.
  // Answers whether an expiry queued events.
  bool apply_remote_previews();
  // The frame's second half: takes out what the first half put in.
  void restore_remote_previews();

  [[nodiscard]] std::vector<CursorOverlayData> compute_remote_cursor_overlays();
  [[nodiscard]] std::vector<LockOverlayData> compute_remote_lock_overlays() const;
  // Each answers whether it queued an event.
  bool emit_remote_cursor_overlays(double now_ms, double min_interval_ms);
  bool emit_remote_lock_overlays();
  Outcome set_remote_cursors_visible(bool visible);

  std::map<std::string, RemotePreview, std::less<>> remote_previews;
  // Shown in the previous frame, so that an ended preview is drawn at the stored place again.
  varkel_core::world_transform::TransformOverrides remote_preview_transforms;
  bool remote_cursors_visible = true;
  std::string last_remote_cursor_signature;
  double last_remote_cursor_emit_ms = 0.0;
  bool remote_cursors_shown = false;
  std::string last_remote_lock_signature;
  // Badge pairs tested for overlap by the last placement.
  std::size_t last_placement_comparisons = 0;

 private:
  struct Sized {
    EntityId entity;
    float width = 0.0f;
    float height = 0.0f;
  };
  struct Snapshot {
    EntityId entity;
    std::vector<Json> records;
  };

  void refresh_remote_preview_dirty(const varkel_core::world_transform::TransformOverrides& current);
  Outcome emit_both(double now_ms, double min_interval_ms);
  // The user's cursor when it gets a badge: a position near enough to the view.
  [[nodiscard]] std::optional<varkel_core::Vec2> badged_cursor(const RemotePreview& preview) const;

  varkel_core::world::VoskWorld& world_;
  varkel_core::preview::PreviewState& preview_;
  const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds_;
  const varkel_core::component_registry::ComponentRegistry* components_;
  const camera_rig::CameraRig& camera_;
  event_hub::EventHub& events_;
  const varkel_base::clock::Clock& clock_;

  // What this frame's first half put in, for the second half.
  std::vector<std::pair<EntityId, varkel_core::components::Transform>> applied_transforms_;
  std::optional<varkel_core::components::handles::HandleEditPreview> applied_handle_edit_;
  std::vector<Snapshot> resized_;
};

}  // namespace varkel_editor::host::presence
