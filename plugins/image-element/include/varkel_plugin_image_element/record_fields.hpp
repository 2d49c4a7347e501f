#pragma once
// The fields that every media record (pictures, video and audio cards) reads the same way:
// its placement, its stacking order and its strings, and the insert that names what failed.
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/z_index.hpp>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/transform.hpp>

namespace varkel_plugin_image_element::record_fields {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Any JSON number as a 32-bit float.
[[nodiscard]] inline float as_f32(const Json& number) { return static_cast<float>(number.get<double>()); }
// The member when it has the type; null otherwise.
[[nodiscard]] const Json* typed(const Json& record, std::string_view key, bool (Json::*is_type)() const noexcept);
[[nodiscard]] std::string string_or_empty(const Json& record, std::string_view key);
// Element `index` of an array when it is a number, else the fallback.
[[nodiscard]] float entry_or(const Json& array, std::size_t index, float fallback);

// "position" as an array wins over "x" and "y" (missing parts 0); "rotation" 0; "scale" as an
// array (missing parts 1), anything else (1, 1).
[[nodiscard]] Transform transform_of(const Json& record);
// An integral "zIndex" kept as its low 32 bits; absent, fractional or no number: 0.
[[nodiscard]] std::int32_t z_of(const Json& record);

// Writes "x", "y", "rotation" when not 0, "scale" when either part differs from 1, and
// "zIndex" when the entity has one that is not 0.
void write_placement(const VoskWorld& world, EntityId entity, const Transform& transform, Json& out);

// "Failed to insert {what}: {world error}".
template <class T>
[[nodiscard]] ComponentResult insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(varkel_core::component_registry::ComponentError::parse_error(
        fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

// "width" and "height" when both are numbers; none otherwise (a lone side is dropped too).
[[nodiscard]] std::optional<std::pair<float, float>> size_pair(const Json& record);

// What every media reader stores once its record is read: a Transform from the record unless
// the element stands already, the source (its insert failure named "{what}"), the w × h box
// centred on the element, the record's z index on the normal layer, then the marker and the
// entity type `kind`.
template <class Source>
[[nodiscard]] ComponentResult store_element(VoskWorld& world, EntityId entity, const Json& record, Source source,
                                            float w, float h, std::string_view what, std::string_view kind);

// The element marker on an element that is nobody's child, and `kind` as its entity type when
// it has none; failures ignored.
void mark_element(VoskWorld& world, EntityId entity, std::string_view kind);

// Takes off the element's source and its placement (transform, box, z index, element marker),
// skipping what is absent; everything else stays.
void remove_placement(VoskWorld& world, EntityId entity);
template <class Source>
void remove_placed(VoskWorld& world, EntityId entity) {
  (void)world.remove<Source>(entity);
  remove_placement(world, entity);
}

template <class Source>
ComponentResult store_element(VoskWorld& world, EntityId entity, const Json& record, Source source, float w, float h,
                              std::string_view what, std::string_view kind) {
  if (world.get<Transform>(entity) == nullptr) VARKEL_TRY(insert(world, entity, transform_of(record), "transform"));
  VARKEL_TRY(insert(world, entity, std::move(source), what));
  VARKEL_TRY(insert(world, entity, varkel_core::components::BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}},
                    "bounds"));
  VARKEL_TRY(insert(world, entity, varkel_core::components::ZIndex{z_of(record), varkel_core::components::z_index::kNormalLayer},
                    "zIndex"));
  mark_element(world, entity, kind);
  return {};
}

// A record carrying "x", "y" or "position" places an element that stands already (another
// user's move, or an undone one) with its position, rotation and scale; a record without
// them, or an element without a Transform, is left to the reader.
[[nodiscard]] ComponentResult place_standing(VoskWorld& world, EntityId entity, const Json& record);

}  // namespace varkel_plugin_image_element::record_fields
