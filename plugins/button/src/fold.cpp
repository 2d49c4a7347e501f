/*
 * Turns the scale of a rounded rectangle into a new size, in place on the entity's components.
 * Every check that can refuse the fold comes before the first write, so a refused entity is
 * untouched. The new width and height then feed the box and the shadow, and the change marks come
 * last.
 */
#include "fold.hpp"

#include <algorithm>
#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_button::fold {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;

// Scales this close to 1 are left alone: a fold rounds, and folding again and again would
// drift the size.
constexpr float kScaleTolerance = 0.001f;
// Both are shares of the shorter side: a 120 × 16 button gets a blur of 1.92 and an offset of
// 0.48.
constexpr float kShadowBlurPerSide = 0.12f;
constexpr float kShadowOffsetPerSide = 0.03f;

}  // namespace

void fold_scale(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
  auto* geometry = world.get_mut<Geometry>(entity);
  auto* transform = world.get_mut<Transform>(entity);
  if (geometry == nullptr || geometry->kind != ShapeKind::RoundedRect || transform == nullptr) return;
  // Magnitudes keep a mirrored scale from giving a negative size. The test below keeps the sign,
  // so a scale of −1 is still folded to 1.
  const float sx = std::fabs(transform->scale.x), sy = std::fabs(transform->scale.y);
  if (std::fabs(transform->scale.x - 1.0f) < kScaleTolerance && std::fabs(transform->scale.y - 1.0f) < kScaleTolerance) {
    return;
  }
  geometry->a *= sx;
  geometry->b *= sy;
  // A scale of {2, 0.5} turns 60 × 32 with radius 8 into 120 × 16 with radius 10.
  geometry->c *= (sx + sy) / 2.0f;
  const float w = geometry->a, h = geometry->b;
  transform->scale = {1.0f, 1.0f};
  if (auto* box = world.get_mut<BoundingBox>(entity)) *box = BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  if (auto* shadow = world.get_mut<Shadow>(entity)) {
    const float side = std::min(w, h);
    shadow->blur_radius = kShadowBlurPerSide * side;
    shadow->offset_x = 0.0f;
    shadow->offset_y = kShadowOffsetPerSide * side;
  }
  auto& dirty = world.dirty;
  dirty.mark_component_changed<Geometry>(entity);
  dirty.mark_component_changed<BoundingBox>(entity);
  dirty.mark_component_changed<Shadow>(entity);
  dirty.mark_component_changed<Transform>(entity);
}

}  // namespace varkel_plugin_button::fold
