/*
 * Converts strokes to and from their JSON record and gives an entity the components that place it
 * on the board. Reading is lenient: bad values fall back to the StrokeKind's defaults or are
 * skipped, and an overlong points or handles array is what gets refused. Writing produces the same
 * fields that reading looks up, plus the type. Placement is separate from both and takes the box
 * from its caller.
 */
#include <varkel_plugin_pen_element/stroke_record.hpp>

#include <fmt/format.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_pen_element::stroke_record {
namespace {

using components::Vec2;
using components::VertexHandles;
using varkel_base::json::from_f32;
using varkel_base::json::to_f32;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

// Item i of an array as a float; none when missing, no number, or beyond the float range.
std::optional<float> entry(const Json& array, std::size_t i) {
  return i < array.size() ? to_f32(array[i]) : std::nullopt;
}

// An array of at least two numbers, both finite as floats.
std::optional<Vec2> vec_of(const Json* value) {
  if (value == nullptr || !value->is_array()) return std::nullopt;
  const auto x = entry(*value, 0);
  const auto y = entry(*value, 1);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

float number_or(const Json* value, float fallback) {
  return value != nullptr ? to_f32(*value).value_or(fallback) : fallback;
}

// The array under `key`, refused when longer than kMaxPoints; null when it is no array.
std::expected<const Json*, ComponentError> bounded_array(const Json& record, std::string_view key, std::string_view type) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_array()) return nullptr;
  // The size is tested here, before read_stroke reserves memory for the items.
  if (value->size() > kMaxPoints) {
    return std::unexpected(ComponentError::parse_error(fmt::format("{} holds more than {} points", type, kMaxPoints)));
  }
  return value;
}

StrokeColor color_of(const Json* value, const StrokeKind& kind) {
  StrokeColor color = kind.color;
  if (value != nullptr && value->is_array()) {
    // Each channel falls back on its own: [1, "x"] gives red 1 and the kind's green, blue and
    // alpha.
    for (std::size_t i = 0; i < color.size(); ++i) color[i] = entry(*value, i).value_or(kind.color[i]);
  } else if (value != nullptr && value->is_object() && kind.color_object) {
    constexpr std::string_view kChannels[] = {"r", "g", "b", "a"};
    for (std::size_t i = 0; i < color.size(); ++i) color[i] = number_or(member(*value, kChannels[i]), kind.color[i]);
  }
  return color;
}

// Every component has its own default, so a position of [5] reads as (5, 0) and a scale of [2] as
// (2, 1).
Transform transform_of(const Json& record) {
  Transform transform;
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    transform.position = {entry(*position, 0).value_or(0.0f), entry(*position, 1).value_or(0.0f)};
  }
  if (const Json* scale = member(record, "scale"); scale != nullptr && scale->is_array()) {
    transform.scale = {entry(*scale, 0).value_or(1.0f), entry(*scale, 1).value_or(1.0f)};
  }
  transform.rotation = number_or(member(record, "rotation"), 0.0f);
  return transform;
}

Json vec_value(Vec2 v) { return Json::array({from_f32(v.x), from_f32(v.y)}); }
Json side_value(const std::optional<Vec2>& side) { return side ? vec_value(*side) : Json(nullptr); }

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  // Presence is checked first, so an entity that lacks the component is left alone and the result
  // of the removal can be dropped.
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace

ComponentError insert_error(std::string_view what, const varkel_core::world::WorldError& error) {
  return ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error)));
}

std::expected<Stroke, ComponentError> read_stroke(const Json& record, const StrokeKind& kind) {
  // Both arrays pass the size check before any item of either is copied.
  const Json* points = VARKEL_TRY(bounded_array(record, "points", kind.type));
  const Json* handles = VARKEL_TRY(bounded_array(record, "handles", kind.type));
  Stroke stroke;
  if (points != nullptr) {
    stroke.points.reserve(points->size());
    // A point beyond the float range is skipped like a malformed one: it would make the box
    // infinite.
    for (const Json& item : *points) {
      if (const auto point = vec_of(&item)) stroke.points.push_back(*point);
    }
  }
  if (handles != nullptr) {
    std::vector<VertexHandles> entries;
    entries.reserve(handles->size());
    for (const Json& item : *handles) {
      // An entry that is no object still takes a slot as an empty pair, so the entries after it
      // keep their index. A side that is missing or malformed is empty as well.
      entries.push_back(item.is_object() ? VertexHandles{vec_of(member(item, "in")), vec_of(member(item, "out"))}
                                         : VertexHandles{});
    }
    // Set only when the record holds an array, so an absent list and an empty one stay distinct.
    stroke.handles = std::move(entries);
  }
  stroke.color = color_of(member(record, "color"), kind);
  // The value is taken as the record gives it; no thickness limits are applied here.
  stroke.thickness = number_or(member(record, "thickness"), kind.thickness);
  return stroke;
}

Json write_stroke(const Stroke& stroke, std::string_view type) {
  Json points = Json::array();
  for (const Vec2 p : stroke.points) points.push_back(vec_value(p));
  // Missing handles are written as null and an empty list as [], which read_stroke tells apart
  // again.
  Json handles(nullptr);
  if (stroke.handles) {
    handles = Json::array();
    for (const VertexHandles& h : *stroke.handles) handles.push_back(Json{{"in", side_value(h.in)}, {"out", side_value(h.out)}});
  }
  Json color = Json::array();
  for (const float channel : stroke.color) color.push_back(from_f32(channel));
  return Json{{"type", type},
              {"points", std::move(points)},
              {"handles", std::move(handles)},
              {"color", std::move(color)},
              {"thickness", from_f32(stroke.thickness)}};
}

// Adds the marker, type and z index only where the entity lacks them, so values already on it
// survive when a record is applied again. The box is written on each call because it follows from
// the stroke's current points and thickness.
ComponentResult place_element(VoskWorld& world, EntityId entity, const Json& record, const BoundingBox& box,
                              const StrokeKind& kind) {
  if (world.get<ElementMarker>(entity) == nullptr) VARKEL_TRY(insert_named(world, entity, ElementMarker{}, "ElementMarker"));
  if (world.get<EntityType>(entity) == nullptr) {
    VARKEL_TRY(insert_named(world, entity, EntityType{std::string(kind.entity_kind)}, "EntityType"));
  }
  VARKEL_TRY(insert_named(world, entity, BoundingBox{box}, "BoundingBox"));
  // An identity kind resets the transform on each call and ignores position, scale and rotation in
  // the record. Otherwise the record's transform is used only until the entity has one, so a later
  // move is not undone.
  if (kind.placement == Placement::Identity) {
    VARKEL_TRY(insert_named(world, entity, Transform{}, "Transform"));
  } else if (world.get<Transform>(entity) == nullptr) {
    VARKEL_TRY(insert_named(world, entity, transform_of(record), "Transform"));
  }
  if (world.get<ZIndex>(entity) == nullptr) {
    VARKEL_TRY(insert_named(world, entity,
                            ZIndex{varkel_core::tagged_json::record_z(record, kind.z),
                                   varkel_core::components::z_index::kNormalLayer},
                            "ZIndex"));
  }
  return {};
}

// Takes the placement off again and accepts an entity that has just some of it. EntityType is not
// among the removed components.
void remove_placement(VoskWorld& world, EntityId entity) {
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<Transform>(world, entity);
  remove_if_present<ZIndex>(world, entity);
}

}  // namespace varkel_plugin_pen_element::stroke_record
