/*
 * Describes the pen to the shared stroke factory and extends the record that factory writes. The
 * base class produces the stroke's own fields, and the pen version then adds position, rotation
 * and scale from the entity's Transform.
 */
#include <varkel_plugin_pen_element/factory.hpp>

#include <varkel_core/components/transform.hpp>

namespace varkel_plugin_pen_element::factory {

const StrokeKind kPenKind{.type = components::kPenGeometryType,
                          .entity_kind = components::kPenEntityKind,
                          .component_name = "PenGeometry",
                          .color = {0.0f, 0.0f, 0.0f, 1.0f},
                          .color_object = false,
                          .thickness = 2.0f,
                          .z = 100,
                          .placement = stroke_record::Placement::RecordWhenAbsent};

std::optional<Json> PenGeometryFactory::to_value(const stroke_record::VoskWorld& world,
                                                 stroke_record::EntityId entity) const {
  auto record = StrokeFactory::to_value(world, entity);
  // No stroke record means there is nothing to attach a placement to, and the empty result is
  // passed on.
  if (!record) return record;
  using varkel_base::json::from_f32;
  const auto* placed = world.get<varkel_core::components::Transform>(entity);
  // An entity without a Transform is written with the default one, so the three placement keys are
  // present in each record returned.
  const varkel_core::components::Transform transform = placed != nullptr ? *placed : varkel_core::components::Transform{};
  (*record)["position"] = Json::array({from_f32(transform.position.x), from_f32(transform.position.y)});
  (*record)["rotation"] = from_f32(transform.rotation);
  (*record)["scale"] = Json::array({from_f32(transform.scale.x), from_f32(transform.scale.y)});
  return record;
}

}  // namespace varkel_plugin_pen_element::factory
