#pragma once
// The records of ink strokes, shared by the pen and the highlighter: the reader that never
// fails on bad values (each falls back to its kind's default, an unusable point is skipped),
// the writer, and the factory both kinds build on. Steps the kinds take differently are
// named in StrokeKind.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/try.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_pen_element/components.hpp>

namespace varkel_plugin_pen_element::stroke_record {

using components::Stroke;
using components::StrokeColor;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A longer "points" or "handles" array is refused before any of it is read.
inline constexpr std::size_t kMaxPoints = 250000;

// How the element is placed when its record is read.
enum class Placement : std::uint8_t {
  RecordWhenAbsent,  // "position", "scale" and "rotation", unless the entity is placed already
  Identity,          // always the identity, whatever the entity had
};

struct StrokeKind {
  std::string_view type;            // the record type
  std::string_view entity_kind;     // its EntityType
  std::string_view component_name;  // in the reader's insert error
  StrokeColor color;                // the default of each channel
  bool color_object = false;        // {"r", "g", "b", "a"} is read too
  float thickness = 0.0f;
  std::int32_t z = 0;
  Placement placement = Placement::RecordWhenAbsent;
};

// "points", "handles", "color" and "thickness"; refused only for an array beyond kMaxPoints.
[[nodiscard]] std::expected<Stroke, ComponentError> read_stroke(const Json& record, const StrokeKind& kind);
// "type", "points", "handles", "color" and "thickness"; an absent side of a handle is null.
[[nodiscard]] Json write_stroke(const Stroke& stroke, std::string_view type);

// The reader's steps after the stroke is stored: marker, kind, box, placement, z index.
[[nodiscard]] ComponentResult place_element(VoskWorld& world, EntityId entity, const Json& record,
                                            const BoundingBox& box, const StrokeKind& kind);
// Everything place_element may have added but the kind, each only when present.
void remove_placement(VoskWorld& world, EntityId entity);

[[nodiscard]] ComponentError insert_error(std::string_view what, const varkel_core::world::WorldError& error);

// "Failed to insert <what>: <the world's error>" when the world refuses.
template <class T>
[[nodiscard]] ComponentResult insert_named(VoskWorld& world, EntityId entity, T&& value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::forward<T>(value)); !inserted) {
    return std::unexpected(insert_error(what, inserted.error()));
  }
  return {};
}

// The factory of a stroke component C (a Stroke by another name); its record is one opaque
// value in the shared document.
template <class C>
class StrokeFactory : public varkel_core::component_registry::ComponentFactory {
 public:
  explicit StrokeFactory(const StrokeKind& kind) : kind_(kind) {}

  [[nodiscard]] std::string_view component_type() const override { return kind_.type; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    Stroke stroke = VARKEL_TRY(read_stroke(record, kind_));
    const BoundingBox box = stroke.bounds();
    VARKEL_TRY(insert_named(world, entity, C{std::move(stroke)}, kind_.component_name));
    return place_element(world, entity, record, box, kind_);
  }
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    if (world.get<C>(entity) != nullptr) (void)world.remove<C>(entity);
    remove_placement(world, entity);
    return {};
  }
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const C* stroke = world.get<C>(entity);
    if (stroke == nullptr) return std::nullopt;
    return write_stroke(*stroke, kind_.type);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return kind_.entity_kind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{kind_.type};
  }

 protected:
  const StrokeKind& kind_;
};

}  // namespace varkel_plugin_pen_element::stroke_record
