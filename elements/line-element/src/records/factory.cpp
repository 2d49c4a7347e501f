/*
 * Turns line and polyline records into entity components and back, keeping bounds, transform, z
 * index and entity type alongside the geometry. Lines are handled in two steps, a read that needs
 * no world and a store that applies its result, while polylines do both in add_to_entity. Both
 * first check whether the entity already is a line with geometry, then drop the other geometry
 * kind, then insert through one shared helper. A separate no-selection marker keeps polyline
 * records from being read into an entity or written from it.
 */
#include <varkel_plugin_line_element/factory.hpp>

#include <fmt/format.h>
#include <string_view>
#include <utility>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/records.hpp>

namespace varkel_plugin_line_element::factory {
namespace {

using components::LineElementNoSelection;
using components::LineGeometry;
using components::PolylineGeometry;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::SerializeTransform;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;

constexpr std::int32_t kDefaultZ = 2;

ComponentResult fail(std::string_view what, const varkel_core::world::WorldError& error) {
  return std::unexpected(
      ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error))));
}

// The lookup makes removal a no-op on entities without the component, so callers needn't check
// first.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

// A line entity keeps the geometry it has: the connector rebuilds it from its own record.
bool guarded_line(const VoskWorld& world, EntityId entity) {
  // Both the kind and a geometry are needed, so a "line" entity without geometry still accepts its
  // first record. Since insert_with_companions gives an untyped entity the kind "line", a second
  // record for that entity is stopped here and its geometry stays.
  const auto* type = world.get<EntityType>(entity);
  return type != nullptr && type->kind == "line" &&
         (world.get<LineGeometry>(entity) != nullptr || world.get<PolylineGeometry>(entity) != nullptr);
}

std::int32_t z_of_record(const Json& record) { return records::parse_z_index(record).value_or(kDefaultZ); }

// What a kind reading the record as its element adds: the marker when the entity has none,
// and the serialised transform.
ComponentResult mark_element(VoskWorld& world, EntityId entity, ReadAs read_as) {
  // Other read modes add nothing, which lets callers return this result directly at the end of
  // either path.
  if (read_as != ReadAs::Element) return {};
  if (world.get<ElementMarker>(entity) == nullptr) {
    if (auto inserted = world.insert_all(entity, ElementMarker{}, SerializeTransform{}); !inserted) {
      return fail("element marker", inserted.error());
    }
  } else if (auto inserted = world.insert(entity, SerializeTransform{}); !inserted) {
    return fail("element marker", inserted.error());
  }
  return {};
}

// The geometry with bounds, transform, z index and entity type, as both readers leave them.
// An entity that has none of the companions (a record read into a new entity) takes them all
// in one insert.
template <class Geometry>
ComponentResult insert_with_companions(VoskWorld& world, EntityId entity, std::string_view what, Geometry&& geometry,
                                       const BoundingBox& box, std::int32_t z, ReadAs read_as) {
  // All five must be absent for the single insert. One existing companion, say just a z index,
  // sends the entity down the stepwise path, which decides per component whether to keep or
  // overwrite.
  if (world.get<BoundingBox>(entity) == nullptr && world.get<Transform>(entity) == nullptr &&
      world.get<ZIndex>(entity) == nullptr && world.get<EntityType>(entity) == nullptr &&
      world.get<ElementMarker>(entity) == nullptr) {
    auto inserted = read_as == ReadAs::Element
                        ? world.insert_all(entity, std::forward<Geometry>(geometry), BoundingBox{box}, Transform{},
                                           ZIndex{z, kNormalLayer}, EntityType{"line"}, ElementMarker{},
                                           SerializeTransform{})
                        : world.insert_all(entity, std::forward<Geometry>(geometry), BoundingBox{box}, Transform{},
                                           ZIndex{z, kNormalLayer}, EntityType{"line"});
    if (!inserted) return fail(what, inserted.error());
    return {};
  }
  // The block above returns on both outcomes, so geometry is forwarded only once per call. From
  // here each step stops at its first failure, and components inserted earlier stay on the entity.
  if (auto inserted = world.insert(entity, std::forward<Geometry>(geometry)); !inserted) return fail(what, inserted.error());
  if (auto inserted = world.insert(entity, BoundingBox{box}); !inserted) return fail("bounds", inserted.error());
  // An existing transform is kept, as is an existing entity type below; geometry, bounds and z
  // index follow the record.
  if (world.get<Transform>(entity) == nullptr) {
    if (auto inserted = world.insert(entity, Transform{}); !inserted) return fail("transform", inserted.error());
  }
  // Updated in place, and the layer is reset along with the value, so an entity from another layer
  // moves to the normal one.
  if (ZIndex* existing = world.get_mut<ZIndex>(entity)) {
    existing->value = z;
    existing->layer = kNormalLayer;
  } else if (auto inserted = world.insert(entity, ZIndex{z, kNormalLayer}); !inserted) {
    return fail("z-index", inserted.error());
  }
  if (world.get<EntityType>(entity) == nullptr) {
    if (auto inserted = world.insert(entity, EntityType{"line"}); !inserted) return fail("entity type", inserted.error());
  }
  return mark_element(world, entity, read_as);
}

// An entity without a z index gives nullopt, leaving the writers to handle its absence.
std::optional<std::int32_t> z_of(const VoskWorld& world, EntityId entity) {
  const auto* z = world.get<ZIndex>(entity);
  return z != nullptr ? std::optional<std::int32_t>(z->value) : std::nullopt;
}

// Narrowed to single precision, summed, widened back; anything but a number stays.
void shift(Json& value, float delta) {
  if (!value.is_number()) return;
  value = varkel_base::json::from_f32(static_cast<float>(value.get<double>()) + delta);
}

// Keys the record lacks are not created, so a line without control points stays without them after
// a paste.
void shift_member(Json& record, std::string_view key, float delta) {
  if (!record.is_object()) return;
  const auto it = record.find(key);
  if (it != record.end()) shift(*it, delta);
}

}  // namespace

// One record of type "transform" anywhere in the span gives false. An empty span gives true, and
// records that aren't objects or have no string type are passed over.
bool offset_unless_transform(std::span<const Json> entity_records) {
  for (const Json& record : entity_records) {
    if (record.is_object()) {
      const auto it = record.find("type");
      if (it != record.end() && it->is_string() && it->get_ref<const std::string&>() == "transform") return false;
    }
  }
  return true;
}

// A parse failure is not returned as this function's own error but carried inside LineRead, with
// empty bounds and z. That leaves store to decide whether the failure matters for the entity.
std::expected<LineRead, ComponentError> LineGeometryFactory::read(const Json& record) const {
  auto line = records::read_line_geometry(record);
  if (!line) return LineRead{std::unexpected(ComponentError::parse_error(records::message(line.error()))), {}, {}};
  // Bounds have to be computed before the line is moved into the result.
  const BoundingBox box = curve::bounds(*line);
  return LineRead{std::move(*line), box, z_of_record(record)};
}

// The guard comes before the error check, so a guarded entity succeeds even when its record failed
// to parse. On other entities the polyline is removed first, and only then is the parse error
// reported.
ComponentResult LineGeometryFactory::store(VoskWorld& world, EntityId entity, LineRead&& read) const {
  if (guarded_line(world, entity)) return mark_element(world, entity, read_as_);
  remove_if_present<PolylineGeometry>(world, entity);
  if (!read.line) return std::unexpected(std::move(read.line.error()));
  return insert_with_companions(world, entity, "line geometry", std::move(*read.line), read.box, read.z, read_as_);
}

// Takes the bounds away with the geometry; transform, z index, entity type and markers stay.
ComponentResult LineGeometryFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<LineGeometry>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  return {};
}

std::optional<Json> LineGeometryFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* line = world.get<LineGeometry>(entity);
  if (line == nullptr) return std::nullopt;
  return records::write_line_geometry(*line, z_of(world, entity));
}

// Moves the end points and control points together, which keeps the shape of the curve.
void LineGeometryFactory::apply_paste_offset(Json& record, float dx, float dy) const {
  for (const std::string_view key : {"startX", "endX", "ctrl1X", "ctrl2X"}) shift_member(record, key, dx);
  for (const std::string_view key : {"startY", "endY", "ctrl1Y", "ctrl2Y"}) shift_member(record, key, dy);
}

ComponentResult PolylineGeometryFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  if (guarded_line(world, entity)) return mark_element(world, entity, read_as_);
  remove_if_present<LineGeometry>(world, entity);
  // With the marker present the record isn't parsed at all: line geometry has already been removed
  // above, no polyline is inserted, and only the element marking can still happen.
  if (world.get<LineElementNoSelection>(entity) != nullptr) return mark_element(world, entity, read_as_);
  auto polyline = records::read_polyline(record);
  if (!polyline) return std::unexpected(ComponentError::parse_error(records::message(polyline.error())));
  const BoundingBox box = curve::bounds(*polyline);
  return insert_with_companions(world, entity, "polyline geometry", std::move(*polyline), box, z_of_record(record), read_as_);
}

ComponentResult PolylineGeometryFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<PolylineGeometry>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  return {};
}

// The no-selection marker hides a polyline from serialisation even while the component exists,
// matching the check in add_to_entity.
std::optional<Json> PolylineGeometryFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* polyline = world.get<PolylineGeometry>(entity);
  if (polyline == nullptr || world.get<LineElementNoSelection>(entity) != nullptr) return std::nullopt;
  return records::write_polyline(*polyline, z_of(world, entity));
}

void PolylineGeometryFactory::apply_paste_offset(Json& record, float dx, float dy) const {
  if (!record.is_object()) return;
  const auto points = record.find("points");
  if (points == record.end() || !points->is_array()) return;
  for (Json& item : *points) {
    // Both coordinates are checked before either is shifted, so a point moves whole or not at all.
    // With dx 5 and dy -5, [10, 20, 0.5] becomes [15, 15, 0.5]; elements past the second are left
    // alone.
    if (!item.is_array() || item.size() < 2 || !item[0].is_number() || !item[1].is_number()) continue;
    shift(item[0], dx);
    shift(item[1], dy);
  }
}

// The record's content is ignored, since the presence of the component is all the state there is.
ComponentResult LineElementNoSelectionFactory::add_to_entity(VoskWorld& world, EntityId entity,
                                                             const Json& /*record*/) const {
  if (auto inserted = world.insert(entity, LineElementNoSelection{}); !inserted) {
    return fail("line-element no-selection marker", inserted.error());
  }
  return {};
}

ComponentResult LineElementNoSelectionFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<LineElementNoSelection>(world, entity);
  return {};
}

// Writes just the type, which is enough for add_to_entity to restore the marker.
std::optional<Json> LineElementNoSelectionFactory::to_value(const VoskWorld& world, EntityId entity) const {
  if (world.get<LineElementNoSelection>(entity) == nullptr) return std::nullopt;
  return Json{{"type", components::kNoSelectionType}};
}

}  // namespace varkel_plugin_line_element::factory
