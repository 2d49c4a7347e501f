/*
 * Places the badges shown on linked elements and turns a press on one into an event. badge_square
 * does the geometry for one element, placed_badges runs it over a list of entities, and press
 * repeats that placement from the input state to find the square under the pointer. The renderer
 * takes its squares from placed_badges too, so drawing and hit testing agree as long as both use
 * the same entity order, camera and preview.
 */
#include <varkel_plugin_link/badge.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_plugin_link::badge {
namespace {

// Below this the element counts as upright and its corner is snapped to the pixel grid.
constexpr float kUprightRotation = 0.0001f;
constexpr float kSnapZoomFloor = 0.0001f;

}  // namespace

BoundingBox badge_world_box(const Transform& transform, const BoundingBox& local) {
  return local.to_world(transform.position, transform.scale);
}

// Goes from the element's world box to a square of kBadgePx a side in screen pixels, set in from
// the upper right corner by kInsetPx. The zoom moves the square but does not resize it.
std::optional<BadgeSquare> badge_square(const Transform& transform, const BoundingBox& local,
                                        const varkel_renderer::camera::Camera& camera) {
  const BoundingBox box = badge_world_box(transform, local);
  const float zoom = std::fabs(camera.zoom);
  // Written as a negated >= so that a NaN size fails the test as well and gives no badge.
  if (!((box.max.x - box.min.x) * zoom >= kMinElementPx && (box.max.y - box.min.y) * zoom >= kMinElementPx)) {
    return std::nullopt;
  }
  Vec2 anchor{box.max.x, box.min.y};
  if (std::fabs(transform.rotation) < kUprightRotation) {
    const float z = std::max(camera.zoom, kSnapZoomFloor);
    // With a zoom of 2, x = 10.3 becomes round(20.6) / 2 = 10.5. The floor on z keeps the divisor
    // above zero.
    anchor = {std::round(anchor.x * z) / z, std::round(anchor.y * z) / z};
  } else {
    // The corner turns about the box centre. For a box from (0, 0) to (4, 2) and a quarter turn,
    // dx = 2 and dy = -1, so the corner (4, 0) lands on (3, 3).
    const Vec2 c = box.center();
    const float cos_r = std::cos(transform.rotation);
    const float sin_r = std::sin(transform.rotation);
    const float dx = box.max.x - c.x;
    const float dy = box.min.y - c.y;
    anchor = {c.x + cos_r * dx - sin_r * dy, c.y + sin_r * dx + cos_r * dy};
  }
  const Vec2 screen = camera.world_to_screen(anchor);
  const float sx = std::round(screen.x);
  const float sy = std::round(screen.y);
  return BadgeSquare{{sx - kInsetPx - kBadgePx, sy + kInsetPx}, {sx - kInsetPx, sy + kInsetPx + kBadgePx}};
}

std::vector<PlacedBadge> placed_badges(const varkel_core::world::VoskWorld& world,
                                       std::span<const varkel_core::entity::EntityId> entities,
                                       const varkel_renderer::camera::Camera& camera,
                                       const varkel_core::preview::PreviewState* preview) {
  std::vector<PlacedBadge> placed;
  for (const auto entity : entities) {
    // The cap counts badges placed, not entities looked at, and the renderer sizes its instance
    // buffers by it.
    if (placed.size() == kMaxBadges) break;
    if (world.get<varkel_core::components::EntityLink>(entity) == nullptr) continue;
    std::optional<Transform> transform;
    if (preview != nullptr) transform = preview->resolve_world_transform(world, entity);
    // Also reached when there is a preview but it gives no transform for this entity.
    if (!transform) transform = varkel_core::world_transform::resolve_world_transform(world, entity);
    const auto* local = world.get<BoundingBox>(entity);
    if (!transform || local == nullptr) continue;
    const auto square = badge_square(*transform, *local, camera);
    // Squares wholly outside the viewport are dropped, while one that just touches an edge stays.
    if (!square || square->max.x < 0.0f || square->max.y < 0.0f || square->min.x > camera.viewport_width ||
        square->min.y > camera.viewport_height) {
      continue;
    }
    placed.push_back({entity, *square});
  }
  return placed;
}

std::optional<varkel_core::ui_event::UIEvent> press(const varkel_core::world::VoskWorld& world,
                                                    const varkel_core::tools::tool_input::InputState& input,
                                                    const varkel_core::preview::PreviewState& preview) {
  using varkel_core::components::entity_link::EntityLink;
  using varkel_core::entity::EntityId;
  const varkel_renderer::camera::Camera camera{input.viewport_size.x, input.viewport_size.y, input.camera_position.x,
                                               input.camera_position.y, input.zoom};
  // Only a drawn badge is hit: the same placement, over the entities in the order drawn.
  std::vector<EntityId> linked;
  world.each<EntityLink>([&](EntityId entity, const EntityLink&) { linked.push_back(entity); });
  std::ranges::sort(linked);
  for (const auto& [entity, square] : placed_badges(world, linked, camera, &preview)) {
    if (!square.contains(input.screen_position)) continue;
    varkel_base::json::Json payload = varkel_base::json::Json::object();
    payload["url"] = world.get<EntityLink>(entity)->link_url;
    payload["entity_id"] = entity.to_bits();
    return varkel_core::ui_event::UIEvent{"link_click", std::move(payload)};
  }
  return std::nullopt;
}

}  // namespace varkel_plugin_link::badge
