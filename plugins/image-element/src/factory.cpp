/*
 * Converts between JSON records and image entities. Reading a record yields an ImageSource, which
 * is stored together with its placement by the shared record_fields helpers; writing goes the
 * other way and needs both the source and a Transform. Setting a record on an entity is adding it
 * again after moving the entity where the record says.
 */
#include <varkel_plugin_image_element/factory.hpp>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>

namespace varkel_plugin_image_element::factory {
namespace {

using components::ImageSource;
using varkel_core::tagged_json::member;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::Transform;
using record_fields::as_f32;
using record_fields::entry_or;
using record_fields::string_or_empty;
using record_fields::typed;

constexpr float kDefaultSide = 100.0f;

// "width" and "height" together, else "size" as an array or an object, else 100 × 100.
std::pair<float, float> size_of(const Json& record) {
  if (const auto pair = record_fields::size_pair(record)) return *pair;
  const Json* size = member(record, "size");
  // An array falls back entry by entry, so [50] gives 50 × 100.
  if (size != nullptr && size->is_array()) return {entry_or(*size, 0, kDefaultSide), entry_or(*size, 1, kDefaultSide)};
  if (size != nullptr && size->is_object()) {
    const Json* w = typed(*size, "width", &Json::is_number);
    const Json* h = typed(*size, "height", &Json::is_number);
    // An object needs both numbers: {"width": 50} alone gives 100 × 100, not 50 × 100.
    if (w != nullptr && h != nullptr) return {as_f32(*w), as_f32(*h)};
  }
  return {kDefaultSide, kDefaultSide};
}

}  // namespace

ComponentResult ImageSourceFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* url = typed(record, "url", &Json::is_string);
  // The url is the one required field. The check comes before anything is written, so a record
  // without it leaves the entity as it was.
  if (url == nullptr) return std::unexpected(ComponentError::parse_error("Missing image url"));
  ImageSource source;
  source.url = url->get<std::string>();
  source.object_key = string_or_empty(record, "object_key");
  source.filename = string_or_empty(record, "filename");
  std::tie(source.width, source.height) = size_of(record);
  // Copied out first because the call below moves source while also passing the size, and
  // arguments are evaluated in no fixed order.
  const float w = source.width;
  const float h = source.height;
  return record_fields::store_element(world, entity, record, std::move(source), w, h, "image source",
                                      components::kImageEntityKind);
}

ComponentResult ImageSourceFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // Moves an entity that already has a Transform. It does nothing for one without, or for a record
  // that names no position, x or y.
  VARKEL_TRY(record_fields::place_standing(world, entity, record));
  return add_to_entity(world, entity, record);
}

ComponentResult ImageSourceFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  record_fields::remove_placed<ImageSource>(world, entity);
  return {};
}

std::optional<Json> ImageSourceFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<ImageSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  // A source without a Transform has no placement to write, so it gives no record at all rather
  // than half of one.
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kImageSourceType},
           {"url", source->url},
           {"object_key", source->object_key},
           {"filename", source->filename},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)}};
  // Adds position, rotation, scale and zIndex to the same flat object, leaving out a zero zIndex,
  // which z_of reads back as 0.
  record_fields::write_placement(world, entity, *transform, out);
  return out;
}

}  // namespace varkel_plugin_image_element::factory
