#pragma once
// The controls that grow and fold a map, drawn beside its nodes while the pointer is near:
// a "-" beside every expanded node on each side that has children (for the map under the
// pointer), and "+" controls for a child, a sibling or a new branch (for the node under the
// pointer); and the round badges of collapsed nodes with the number of nodes they hide.
// Controls and badges are non-selectable shapes with a click action the application answers.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_mind_map::hover {

using components::EntityId;
using components::Side;
using varkel_core::Vec2;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::ShapeColor;

// Below this zoom no control is shown.
inline constexpr float kMinControlZoom = 0.35f;
// In screen pixels: a "+" control's diameter, the gap between a node and its controls, and the
// smallest node side that gets "+" controls.
inline constexpr float kPlusSize = 22.0f;
inline constexpr float kControlGap = 3.6f;
inline constexpr float kMinNodeOnScreen = 30.0f;
// The badge's drawn box before its scale.
inline constexpr float kBadgeBox = 22.0f;

enum class ControlStyle : std::uint8_t { Plus, Bar, Sibling };

// The board's zoom: the camera viewport's when above 0.0001, else 1.
[[nodiscard]] float current_zoom(const VoskWorld& world);
// The badge's side on screen: 7 to 18 pixels, growing slowly with the zoom; in world units.
[[nodiscard]] float badge_size(float zoom);

// A round control at (x, y) with its click action on `node` and its icon bars.
EntityId spawn_plus(VoskWorld& world, std::string_view kind, EntityId node, std::optional<Side> side, float x, float y,
                    float size, float zoom, ControlStyle style, std::optional<ShapeColor> branch_color);
void add_bar_at(VoskWorld& world, EntityId control, ShapeColor color, float w, float h, float dx, float dy,
                float rotation);
// Each control with its bars; the list ends empty.
void despawn_control_list(VoskWorld& world, std::vector<EntityId>& controls);

// The first selected node; none without a preview.
[[nodiscard]] std::optional<EntityId> selected_node(const VoskWorld& world, const PreviewState* preview);
// The root of the map whose node lies nearest the pointer within 56 screen pixels.
[[nodiscard]] std::optional<EntityId> nearby_map_root(const VoskWorld& world, Vec2 pointer);

// A badge for every visible collapsed node that hides nodes (a root: one per side), with the
// count as its text and the node's branch colour; badges no longer wanted go.
void reconcile_collapse_badges(VoskWorld& world);
// Badges beside their nodes as drawn (following a drag preview), sized for the zoom; a badge
// whose node is gone goes.
void sync_collapse_badge_positions(VoskWorld& world, const PreviewState* preview);

class MindMapHoverSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, PreviewState& preview) override;

  [[nodiscard]] const std::vector<EntityId>& map_controls() const { return map_controls_; }
  [[nodiscard]] const std::vector<EntityId>& node_controls() const { return node_controls_; }

 private:
  // `unchanged`: the world recorded no change since the last frame, so what was read of the
  // nodes then still holds.
  void update_map_toggles(VoskWorld& world, const PreviewState& preview, float zoom, bool suppressed, bool unchanged);
  void update_mindmap_hover(VoskWorld& world, const PreviewState& preview, float zoom, bool suppressed,
                            bool unchanged);
  void clear_map(VoskWorld& world);
  void clear_node(VoskWorld& world);

  // What each map control was made from, parallel to map_controls_.
  struct ControlPlace {
    EntityId node;
    Side side;
    Vec2 at;
    float size;
    float zoom;
    ShapeColor colour;
  };

  std::vector<EntityId> map_controls_;
  std::vector<ControlPlace> map_control_places_;
  std::optional<EntityId> map_root_;
  bool map_built_ = false;
  float map_zoom_ = 0.0f;
  std::vector<EntityId> node_controls_;
  std::optional<EntityId> hover_node_;
  std::optional<std::uint64_t> node_signature_;
  std::uint8_t node_child_sides_ = 0;
  // The world's change count at the end of the last frame.
  std::optional<std::uint64_t> seen_marks_;
};

}  // namespace varkel_plugin_mind_map::hover
