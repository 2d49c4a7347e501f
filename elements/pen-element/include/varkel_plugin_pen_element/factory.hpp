#pragma once
// The "pen.element.geometry" record: the stroke and the element's placement in one value.
#include <varkel_plugin_pen_element/stroke_record.hpp>

namespace varkel_plugin_pen_element::factory {

using stroke_record::Json;
using stroke_record::StrokeKind;

// Black, 2 units thick, z 100; placed by the record unless placed already.
extern const StrokeKind kPenKind;

class PenGeometryFactory final : public stroke_record::StrokeFactory<components::PenGeometry> {
 public:
  PenGeometryFactory() : StrokeFactory(kPenKind) {}
  // The stroke with "position", "rotation" and "scale" of the entity's Transform (the
  // identity without one).
  [[nodiscard]] std::optional<Json> to_value(const stroke_record::VoskWorld& world,
                                             stroke_record::EntityId entity) const override;
};

}  // namespace varkel_plugin_pen_element::factory
