/*
 * Answers pointing, selection and resizing for a frame from its local box placed by position and
 * scale. Both hit tests go through one helper that extends the box upward by the title strip, so
 * they differ only in the zoom they pass. The resize variants that take bounds use only their size
 * and end in apply_dimension_resize, which replaces the local box and updates a rectangle geometry
 * with it.
 */
#include <varkel_plugin_frame/bounds.hpp>

#include <algorithm>
#include <string>

#include <varkel_plugin_frame/components.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_frame::bounds {
namespace {

using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// Keeps the strip's division finite: a zoom of zero or less counts as 0.0001, which limits the
// strip to 400000 units.
constexpr float kMinZoom = 0.0001f;

// Points on the edges count as hits. Dividing by zoom keeps the strip's height constant on screen:
// 20 board units at zoom 2, 80 at zoom 0.5.
bool on_frame_or_title(const BoundingBox& r, Vec2 point, float zoom) {
  const float strip = factory::kTitleStrip / std::max(zoom, kMinZoom);
  return r.min.x <= point.x && point.x <= r.max.x && r.min.y - strip <= point.y && point.y <= r.max.y;
}

}  // namespace

BoundingBox FrameBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  return local.to_world(transform.position, transform.scale);
}

bool FrameBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  return on_frame_or_title(world_bounds(transform, local), point, 1.0f);
}

bool FrameBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                            const VoskWorld& /*world*/, EntityId /*entity*/, Vec2 point,
                                            float zoom) const {
  return on_frame_or_title(world_bounds(transform, local), point, zoom);
}

std::vector<EntityId> FrameBoundsProvider::handle_edit_related_entities(const VoskWorld& /*world*/,
                                                                        EntityId entity) const {
  return {entity};
}

SelectionBounds FrameBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  return {world_bounds(transform, local), 0.0f};
}

bool FrameBoundsProvider::aspect_locked_resize(const VoskWorld& world, EntityId entity) const {
  const auto* frame = world.get<components::Frame>(entity);
  return frame != nullptr && frame->size_preset != components::FrameSize::Custom;
}

bool FrameBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const {
  if (auto* geometry = world.get_mut<Geometry>(entity); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    geometry->a = width;
    geometry->b = height;
  }
  // The box stays centred on the local origin: 200 × 100 spans -100..100 by -50..50, so a resize
  // grows both ways around an unchanged position.
  world.put(entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
  world.dirty.mark_components_changed<Geometry, BoundingBox>(entity);
  return true;
}

bool FrameBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                        EntityId entity) const {
  // Edges that meet or cross still leave one unit: a minimum of 50 and a maximum of 40 give -10,
  // raised to 1.
  return apply_dimension_resize(world, entity, std::max(bounds.max.x - bounds.min.x, 1.0f),
                                std::max(bounds.max.y - bounds.min.y, 1.0f));
}

bool FrameBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/, VoskWorld& world,
                                                      EntityId entity) const {
  return apply_dimension_resize_bounds(bounds, world, entity);
}

std::optional<ComponentTypes> FrameBoundsProvider::transform_snapshot_components(TransformGesture /*gesture*/) const {
  return ComponentTypes{std::string(components::kFrameType)};
}

}  // namespace varkel_plugin_frame::bounds
