/*
 * Finds the screen squares for badges on entities that carry an EntityLink. placed_badges resolves
 * each entity's transform and local box, badge_square turns them into a square near one corner of
 * the element, and squares outside the viewport are dropped.
 */
#include <varkel_renderer/link_badge.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_renderer::link_badge {
namespace {

// Below this the element counts as upright and its corner is snapped to the pixel grid.
constexpr float kUprightRotation = 0.0001f;
constexpr float kSnapZoomFloor = 0.0001f;

}  // namespace

BoundingBox badge_world_box(const Transform& transform, const BoundingBox& local) {
  return local.to_world(transform.position, transform.scale);
}

std::optional<BadgeSquare> badge_square(const Transform& transform, const BoundingBox& local,
                                        const camera::Camera& camera) {
  const BoundingBox box = badge_world_box(transform, local);
  const float zoom = std::fabs(camera.zoom);
  // The comparison is negated so that a NaN size also ends here, since NaN fails every >= test.
  if (!((box.max.x - box.min.x) * zoom >= kMinElementPx && (box.max.y - box.min.y) * zoom >= kMinElementPx)) {
    return std::nullopt;
  }
  Vec2 anchor{box.max.x, box.min.y};
  if (std::fabs(transform.rotation) < kUprightRotation) {
    // The floor keeps the division below away from zero. At zoom 2 an x of 10.3 becomes 20.6,
    // rounds to 21 and returns as 10.5.
    const float z = std::max(camera.zoom, kSnapZoomFloor);
    anchor = {std::round(anchor.x * z) / z, std::round(anchor.y * z) / z};
  } else {
    // The box was built without rotation, so its corner is turned about the box centre here.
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
                                       const camera::Camera& camera, const varkel_core::preview::PreviewState* preview) {
  std::vector<PlacedBadge> placed;
  for (const auto entity : entities) {
    // The cap counts placed badges, not entities looked at, so earlier entities win when there are
    // too many.
    if (placed.size() == kMaxBadges) break;
    if (world.get<varkel_core::components::EntityLink>(entity) == nullptr) continue;
    std::optional<Transform> transform;
    // A preview transform takes precedence, and the stored one is used when the preview has none.
    if (preview != nullptr) transform = preview->resolve_world_transform(world, entity);
    if (!transform) transform = varkel_core::world_transform::resolve_world_transform(world, entity);
    const auto* local = world.get<BoundingBox>(entity);
    if (!transform || local == nullptr) continue;
    const auto square = badge_square(*transform, *local, camera);
    // Strict comparisons keep a square that only touches the viewport edge.
    if (!square || square->max.x < 0.0f || square->max.y < 0.0f || square->min.x > camera.viewport_width ||
        square->min.y > camera.viewport_height) {
      continue;
    }
    placed.push_back({entity, *square});
  }
  return placed;
}

}  // namespace varkel_renderer::link_badge
