/*
 * Writes a component only when the entity lacks it or holds a different value, so rebuilding an
 * unchanged card costs comparisons and no puts. Each set_if_changed overload passes write_unless
 * the test of sameness that suits its type, and write_unless does the lookup and the put.
 */
#include <varkel_plugin_task_card/set_if_changed.hpp>

namespace varkel_plugin_task_card::renderer {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;

template <class T, class Same>
void write_unless(VoskWorld& world, EntityId entity, const T& value, Same same) {
  const T* current = world.get<T>(entity);
  if (current != nullptr && same(*current, value)) return;
  world.put(entity, T(value));
}

// Numbers the kind does not use are ignored: two circles with the same a are equal whatever b and
// c hold. A new kind that uses c needs its own case, since the default compares only a and b.
bool same_geometry(const Geometry& a, const Geometry& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ShapeKind::Circle:
      return a.a == b.a;
    case ShapeKind::RoundedRect:
    case ShapeKind::Document:
      return a.a == b.a && a.b == b.b && a.c == b.c;
    default:
      return a.a == b.a && a.b == b.b;
  }
}

bool same_fill(const Fill& a, const Fill& b) {
  if (a.gradient != b.gradient) return false;
  // Without a gradient, angle and end_color have no effect, so a difference there causes no write.
  if (a.gradient == GradientKind::None) return a.color == b.color;
  return a.angle == b.angle && a.color == b.color && a.end_color == b.end_color;
}

}  // namespace

void set_if_changed(VoskWorld& world, EntityId entity, const Geometry& value) {
  write_unless(world, entity, value, same_geometry);
}

void set_if_changed(VoskWorld& world, EntityId entity, const BoundingBox& value) {
  write_unless(world, entity, value,
               [](const BoundingBox& a, const BoundingBox& b) { return a.min == b.min && a.max == b.max; });
}

void set_if_changed(VoskWorld& world, EntityId entity, const Fill& value) { write_unless(world, entity, value, same_fill); }

void set_if_changed(VoskWorld& world, EntityId entity, const Stroke& value) {
  write_unless(world, entity, value, [](const Stroke& a, const Stroke& b) { return a.width == b.width && a.color == b.color; });
}

void set_if_changed(VoskWorld& world, EntityId entity, const Transform& value) {
  write_unless(world, entity, value, [](const Transform& a, const Transform& b) { return a == b; });
}

void set_if_changed(VoskWorld& world, EntityId entity, const ZIndex& value) {
  // The caller's layer is replaced by the normal one before comparing, so a child with the right
  // value in another layer is still rewritten.
  const ZIndex normal{value.value, varkel_core::components::z_index::kNormalLayer};
  write_unless(world, entity, normal, [](const ZIndex& a, const ZIndex& b) { return a == b; });
}

}  // namespace varkel_plugin_task_card::renderer
