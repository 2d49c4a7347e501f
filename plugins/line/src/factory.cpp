#include <varkel_plugin_line/factory.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/factory.hpp>
#include <varkel_plugin_line_element/records.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_line::factory {
namespace {

namespace line_components = varkel_plugin_line_element::components;
namespace records = varkel_plugin_line_element::records;
using components::LineLabel;
using line_components::LineGeometry;
using line_components::PolylineGeometry;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::SerializeTransform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;
using varkel_plugin_line_element::factory::LineGeometryFactory;
using varkel_plugin_line_element::factory::PolylineGeometryFactory;
using varkel_plugin_line_element::factory::ReadAs;

// A colour member that is present and not null must read.
std::expected<void, ComponentError> check_color(const Json* value) {
  if (value == nullptr || value->is_null()) return {};
  if (auto parsed = varkel_utils::parse_color(value); !parsed) {
    return std::unexpected(ComponentError::parse_error(varkel_utils::message(parsed.error())));
  }
  return {};
}

bool is_elbow(const Json* style) {
  if (style == nullptr || !style->is_string()) return false;
  const auto& name = style->get_ref<const std::string&>();
  return name == "elbow" || name == "elbowH" || name == "elbowV";
}

bool is_point(const Json& item) {
  if (!item.is_array()) return false;
  const auto& pair = item.get_ref<const Json::array_t&>();
  return pair.size() >= 2 && pair[0].is_number() && pair[1].is_number();
}

// The polyline record in the form the line-element reader takes: the elbow styles are its own,
// but its other points differ from the connector's (entries that are no [x, y] pair are
// skipped, and a polyline without points ends at (100, 100)). The record passes unchanged
// when those rules agree, as they do for every record this kind writes.
const Json& polyline_record(const Json& record, const Json* points, const Json* style, Json& rewritten) {
  if (is_elbow(style)) return record;
  if (points != nullptr && points->is_array()) {
    if (std::ranges::all_of(*points, is_point)) return record;
    rewritten = record;
    Json kept = Json::array();
    for (const Json& item : *points) {
      if (is_point(item)) kept.push_back(Json::array({item[0], item[1]}));
    }
    rewritten["points"] = std::move(kept);
    return rewritten;
  }
  rewritten = record;
  rewritten.erase("style");
  rewritten["points"] = Json::array({Json::array({from_f32(number_or(record, "startX", 0.0f)),
                                                  from_f32(number_or(record, "startY", 0.0f))}),
                                     Json::array({from_f32(number_or(record, "endX", 100.0f)),
                                                  from_f32(number_or(record, "endY", 100.0f))})});
  return rewritten;
}

// The members that choose how a record reads.
struct ShapeMembers {
  const Json* points = nullptr;
  const Json* style = nullptr;
  const Json* fill = nullptr;
  bool polyline = false;  // "points", "style", "orthogonal" or "polyline" present
};

// The keys come in byte order and the five names lie between "fill" and "style": one search
// finds the first key of that range, and the walk along it ends past "s". Most connectors are
// straight lines, whose records hold only a few keys there.
ShapeMembers shape_members(const Json& record) {
  ShapeMembers out;
  if (!record.is_object()) return out;
  const auto& object = record.get_ref<const Json::object_t&>();
  for (auto it = object.lower_bound(std::string_view("fill")); it != object.end(); ++it) {
    const std::string_view key = it->first;
    if (key[0] > 's') break;
    switch (key[0]) {
      case 'f':
        if (key == "fill") out.fill = &it->second;
        break;
      case 'o':
        out.polyline = out.polyline || key == "orthogonal";
        break;
      case 'p':
        if (key == "points") {
          out.points = &it->second;
        } else {
          out.polyline = out.polyline || key == "polyline";
        }
        break;
      case 's':
        if (key == "style") out.style = &it->second;
        break;
      default:
        break;
    }
  }
  out.polyline = out.polyline || out.points != nullptr || out.style != nullptr;
  return out;
}

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace

std::span<const std::string_view> LineFactory::suppressed_spawn_components() const {
  static constexpr std::array<std::string_view, 2> kSuppressed{line_components::kLineGeometryType,
                                                               line_components::kPolylineType};
  return kSuppressed;
}

ComponentResult LineFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // The line-element readers refuse an unreadable "color" themselves, but only after removing
  // a geometry of the other kind, or not at all on an existing connector: an entity that has
  // a geometry is checked first.
  if (world.get<LineGeometry>(entity) != nullptr || world.get<PolylineGeometry>(entity) != nullptr) {
    if (auto checked = check_color(member(record, "color")); !checked) return checked;
  }
  const ShapeMembers shape = shape_members(record);
  // Their polyline reader drops an unreadable "fill" where the connector refuses it.
  if (shape.polyline) {
    if (auto checked = check_color(shape.fill); !checked) return checked;
  }
  Json rewritten;
  return shape.polyline ? PolylineGeometryFactory{ReadAs::Element}.add_to_entity(
                              world, entity, polyline_record(record, shape.points, shape.style, rewritten))
                        : LineGeometryFactory{ReadAs::Element}.add_to_entity(world, entity, record);
}

ComponentResult LineFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)LineGeometryFactory{}.remove_from_entity(world, entity);
  (void)PolylineGeometryFactory{}.remove_from_entity(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<SerializeTransform>(world, entity);
  return {};
}

std::optional<Json> LineFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* z_index = world.get<ZIndex>(entity);
  const auto z = z_index != nullptr ? std::optional(z_index->value) : std::nullopt;
  if (const auto* line = world.get<LineGeometry>(entity)) {
    return records::write_line_geometry(*line, z, components::kLineType, records::rgba_to_hex);
  }
  if (const auto* polyline = world.get<PolylineGeometry>(entity)) {
    return records::write_polyline(*polyline, z, components::kLineType, records::rgba_to_hex);
  }
  return std::nullopt;
}

std::optional<Json> LineFactory::to_sync_value(const VoskWorld& world, EntityId entity) const {
  auto value = to_value(world, entity);
  // Debug, not info: a drag of many connectors commits one record each.
  static const auto logger = varkel_base::log::logger("varkel_plugin_line::factory");
  if (logger->should_log(spdlog::level::debug)) {
    const Json* points = value ? member(*value, "points") : nullptr;
    const Json* style = value ? member(*value, "style") : nullptr;
    const Json* type = value ? member(*value, "type") : nullptr;
    const auto text = [](const Json* v) {
      return v != nullptr && v->is_string() ? "Some(" + varkel_base::json::dump(*v) + ")" : std::string("None");
    };
    logger->debug("line.to_sync_value entity={} has_polyline={} has_line_geom={} points={} style={} type={}",
                  entity.to_bits(), world.get<PolylineGeometry>(entity) != nullptr,
                  world.get<LineGeometry>(entity) != nullptr,
                  points != nullptr && points->is_array() ? points->size() : 0, text(style), text(type));
  }
  return value;
}

std::vector<EntityId> LineFactory::clipboard_dependents(VoskWorld& world, EntityId entity) const {
  if (const auto* label = world.get<LineLabel>(entity)) return {label->text_entity};
  return {};
}

std::string_view LineFactory::canonical_snapshot_component(std::string_view type) const {
  if (type == line_components::kLineGeometryType || type == line_components::kPolylineType) {
    return components::kLineType;
  }
  return type;
}

std::optional<std::vector<std::string_view>> LineFactory::extractable_components() const {
  return std::vector<std::string_view>{components::kLineType, "transform", "line.binding", components::kLineLabelType};
}

}  // namespace varkel_plugin_line::factory
