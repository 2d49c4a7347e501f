/*
 * Answers where a text box is hit and what a resize does to it, for entities that carry
 * TextBoxContent. The resize entry points differ in how they derive width and height and in
 * whether the height is forced, then meet in resize, which stores the size, sets needsLayout and
 * marks the component as changed. No layout runs here; the flag leaves that to later work. The
 * entity's BoundingBox follows the new size unless the entity also has a shape Geometry.
 */
#include <varkel_plugin_text/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::bounds {

namespace {

using components::TextBoxContent;

void mark_box(VoskWorld& world, EntityId entity) { world.dirty.mark_component_changed<TextBoxContent>(entity); }

}  // namespace

bool TextBoxBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const float min_x = local.min.x * transform.scale.x + transform.position.x;
  const float max_x = local.max.x * transform.scale.x + transform.position.x;
  const float min_y = local.min.y * transform.scale.y + transform.position.y;
  const float max_y = local.max.y * transform.scale.y + transform.position.y;
  if (std::fabs(transform.rotation) < 0.001f) {
    return min_x <= point.x && point.x <= max_x && min_y <= point.y && point.y <= max_y;
  }
  // Instead of turning the box, the point is turned back by the rotation around the centre of the
  // scaled box and compared with the half sizes. For a 100 by 20 box turned a quarter, a point 40
  // below the centre becomes 40 along the width, within 50, and hits.
  const float dx = point.x - (min_x + max_x) / 2.0f;
  const float dy = point.y - (min_y + max_y) / 2.0f;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  return std::fabs(c * dx + s * dy) <= std::fabs(max_x - min_x) / 2.0f &&
         std::fabs(c * dy - s * dx) <= std::fabs(max_y - min_y) / 2.0f;
}

bool TextBoxBoundsProvider::resize(VoskWorld& world, EntityId entity, bool force_height, float width,
                                   float height) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return false;
  box->width = width;
  // With no stored height, current equals the requested one, so an unforced resize without
  // auto-fit leaves the height unset and the box keeps growing with its text.
  const float current = box->height.value_or(height);
  if (force_height || box->autoFit != text_box::AutoFitMode::None || std::fabs(height - current) > 0.01f) {
    box->height = height;
  }
  box->needsLayout = true;
  // Bounds are at least 1 on both sides, while box->width keeps the raw value. Everything needed
  // from box is copied out before other components are touched.
  const float w = std::max(width, 1.0f);
  const float h = std::max(box->height.value_or(height), 1.0f);
  const auto [cx, cy] = box->contentOffset;
  const bool centered = box->centered;
  mark_box(world, entity);
  // A shape's own text keeps to the box of the shape.
  if (world.get<varkel_plugin_shape_element::components::Geometry>(entity) != nullptr) return true;
  if (auto* bounds = world.get_mut<BoundingBox>(entity)) {
    *bounds = centered ? BoundingBox{{cx - w / 2.0f, cy - h / 2.0f}, {cx + w / 2.0f, cy + h / 2.0f}}
                       : BoundingBox{{0.0f, 0.0f}, {w, h}};
    world.dirty.mark_component_changed<BoundingBox>(entity);
  }
  return true;
}

bool TextBoxBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width,
                                                   float height) const {
  return resize(world, entity, false, width, height);
}

bool TextBoxBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                          EntityId entity) const {
  return resize(world, entity, false, std::max(bounds.max.x - bounds.min.x, 1.0f),
                std::max(bounds.max.y - bounds.min.y, 1.0f));
}

bool TextBoxBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                                        EntityId entity) const {
  // A drag on both axes stores the height even when it equals the current one; on a single axis
  // the rule in resize decides.
  return resize(world, entity, axis == ResizeAxis::Both, std::max(bounds.max.x - bounds.min.x, 1.0f),
                std::max(bounds.max.y - bounds.min.y, 1.0f));
}

std::optional<ComponentTypes> TextBoxBoundsProvider::transform_snapshot_components(TransformGesture gesture) const {
  // Moving or rotating leaves the text untouched, so the answer is an empty list rather than no
  // answer. Other gestures can change width and height, which live in the text content.
  if (gesture == TransformGesture::MoveOrRotate) return ComponentTypes{};
  return ComponentTypes{std::string(components::kTextContentType)};
}

}  // namespace varkel_plugin_text::bounds
