/*
 * Turns JSON records into stroke components on an entity and back again. Adding parses the whole
 * record first, then inserts the geometry, its box and whichever of the standard element
 * components the entity still lacks. Parsing is lenient about single points and colour channels
 * but refuses a stroke that has too few or too many points. Writing puts the points and colour
 * under the same keys that the reader looks up.
 */
#include <varkel_plugin_freedraw/factory.hpp>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_pen_element/stroke_tool.hpp>

namespace varkel_plugin_freedraw::factory {
namespace {

using components::FreedrawColor;
using components::FreedrawGeometry;
using components::Vec2;
using varkel_base::json::from_f32;
using varkel_base::json::to_f32;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

constexpr FreedrawColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};

ComponentError refused(std::string message) { return ComponentError::parse_error(std::move(message)); }

// Names the component in the error, so that a failed load tells which insertion was refused.
template <class T>
ComponentResult insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(
        refused(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  // Looks before removing, so an entity that holds just some of the components can be cleared too.
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

// A missing colour, or a value that is no string, object or array, reads as opaque black.
std::expected<FreedrawColor, ComponentError> color_of(const Json* value) {
  if (value == nullptr) return kBlack;
  if (value->is_string() || value->is_object()) {
    // The same readings as the ink tools' colour option; only a bad string is refused.
    const auto color = varkel_plugin_pen_element::stroke_tool::option_color(*value);
    if (!color) return std::unexpected(refused("Invalid hex color"));
    return *color;
  }
  if (!value->is_array()) return kBlack;
  FreedrawColor color = kBlack;
  // Short arrays and unreadable channels fall back to black's channel and extra entries are
  // ignored: [1, 0.5] gives 1, 0.5, 0, 1.
  for (std::size_t i = 0; i < color.size() && i < value->size(); ++i) color[i] = to_f32((*value)[i]).value_or(kBlack[i]);
  return color;
}

}  // namespace

std::expected<FreedrawGeometry, ComponentError> read_geometry(const Json& record) {
  FreedrawGeometry geometry;
  const Json* points = member(record, "points");
  if (points != nullptr && points->is_array()) {
    // The raw count is checked before the reserve, so an oversized record is turned away before
    // memory is set aside for it; exactly kMaxPoints still passes.
    if (points->size() > kMaxPoints) {
      return std::unexpected(refused(fmt::format("freedraw.stroke holds more than {} points", kMaxPoints)));
    }
    geometry.points.reserve(points->size());
    for (const Json& item : *points) {
      // Malformed items are dropped one by one, and entries after the first two are ignored, so
      // [3, 4, 0.5] gives the point (3, 4).
      if (!item.is_array() || item.size() < 2) continue;
      const auto x = to_f32(item[0]);
      const auto y = to_f32(item[1]);
      if (x && y) geometry.points.push_back(Vec2{*x, *y});
    }
  }
  // Counted after the bad items are gone: four items with two unreadable leave two points and are
  // refused.
  if (geometry.points.size() < 3) return std::unexpected(refused("freedraw.stroke requires at least 3 points"));
  geometry.color = VARKEL_TRY(color_of(member(record, "color")));
  return geometry;
}

Json write_geometry(const FreedrawGeometry& geometry) {
  Json points = Json::array();
  for (const Vec2 p : geometry.points) points.push_back(Json::array({from_f32(p.x), from_f32(p.y)}));
  Json color = Json::array();
  for (const float channel : geometry.color) color.push_back(from_f32(channel));
  return Json{{"type", components::kFreedrawStrokeType}, {"points", std::move(points)}, {"color", std::move(color)}};
}

ComponentResult FreedrawGeometryFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // Nothing touches the world until the record has parsed, so a bad record leaves the entity
  // unchanged.
  FreedrawGeometry geometry = VARKEL_TRY(read_geometry(record));
  const BoundingBox box = geometry.bounds();
  VARKEL_TRY(insert(world, entity, std::move(geometry), "freedraw geometry"));
  // A marker, type, transform or z-index already on the entity wins over the default given here.
  if (world.get<ElementMarker>(entity) == nullptr) VARKEL_TRY(insert(world, entity, ElementMarker{}, "element marker"));
  if (world.get<EntityType>(entity) == nullptr) {
    VARKEL_TRY(insert(world, entity, EntityType{std::string(components::kFreedrawEntityKind)}, "entity type"));
  }
  VARKEL_TRY(insert(world, entity, box, "bounds"));
  if (world.get<Transform>(entity) == nullptr) VARKEL_TRY(insert(world, entity, Transform{}, "transform"));
  if (world.get<ZIndex>(entity) == nullptr) {
    VARKEL_TRY(insert(world, entity,
                      ZIndex{varkel_core::tagged_json::record_z(record, 0), varkel_core::components::z_index::kNormalLayer},
                      "ZIndex"));
  }
  return {};
}

ComponentResult FreedrawGeometryFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<FreedrawGeometry>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<Transform>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  return {};
}

std::optional<Json> FreedrawGeometryFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* geometry = world.get<FreedrawGeometry>(entity);
  if (geometry == nullptr) return std::nullopt;
  return write_geometry(*geometry);
}

}  // namespace varkel_plugin_freedraw::factory
