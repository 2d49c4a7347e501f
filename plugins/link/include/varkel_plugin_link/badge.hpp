#pragma once
// Where a linked element's badge sits on screen: one answer for the plugin that draws the
// badge and for the hit area the select tool asks, so that a click lands on what is drawn.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/camera.hpp>

namespace varkel_plugin_link::badge {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// A frame draws at most this many badges.
inline constexpr std::size_t kMaxBadges = 256;
// An element narrower or lower than this on screen shows no badge.
inline constexpr float kMinElementPx = 32.0f;
inline constexpr float kBadgePx = 24.0f;
// Between the element's corner and the badge, on both axes.
inline constexpr float kInsetPx = 4.0f;

// Screen pixels, y down.
struct BadgeSquare {
  Vec2 min;
  Vec2 max;
  [[nodiscard]] bool contains(Vec2 point) const {
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
  }
  friend bool operator==(const BadgeSquare&, const BadgeSquare&) = default;
};

// The box the badge measures: the element's local bounds under the transform's scale and
// position, never its rotation.
[[nodiscard]] BoundingBox badge_world_box(const Transform& transform, const BoundingBox& local);

// The 24-pixel square inside the top-right corner of the box: pixel-snapped when the element
// stands upright, else at the corner turned with it (the square itself stays upright). None
// when the box is under 32 pixels on screen either way.
[[nodiscard]] std::optional<BadgeSquare> badge_square(const Transform& transform, const BoundingBox& local,
                                                      const varkel_renderer::camera::Camera& camera);

struct PlacedBadge {
  varkel_core::entity::EntityId entity;
  BadgeSquare square;
};

// The badges a frame draws, in drawing order: of the linked entities given (in the order
// given), each large enough on screen whose badge reaches into the view, placed with the
// preview's transform when it moves the entity, at most kMaxBadges. A badge outside the view
// takes no place, so that the drawn set does not hang on what the frame culled.
[[nodiscard]] std::vector<PlacedBadge> placed_badges(const varkel_core::world::VoskWorld& world,
                                                     std::span<const varkel_core::entity::EntityId> entities,
                                                     const varkel_renderer::camera::Camera& camera,
                                                     const varkel_core::preview::PreviewState* preview);

// The hit area of the badges: a press on a drawn badge raises "link_click" with the link's
// "url" and the element's local id ("entity_id"), the badges tried in drawing order.
[[nodiscard]] std::optional<varkel_core::ui_event::UIEvent> press(const varkel_core::world::VoskWorld& world,
                                                                  const varkel_core::tools::tool_input::InputState& input,
                                                                  const varkel_core::preview::PreviewState& preview);

}  // namespace varkel_plugin_link::badge
