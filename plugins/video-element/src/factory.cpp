/*
 * Reads a JSON record into a VideoSource on an entity and writes it back out. Adding parses the
 * fields and hands the result to store_element; setting first checks the url, then applies the
 * placement, then goes through the same add path. Placement data is left to the shared
 * record_fields helpers.
 */
#include <varkel_plugin_video_element/factory.hpp>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>

namespace varkel_plugin_video_element::factory {
namespace {

using components::VideoSource;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::Transform;
using varkel_core::tagged_json::member;
namespace fields = varkel_plugin_image_element::record_fields;

// The snake-case key alone counts whenever it is present, a non-string giving "".
std::string either_case(const Json& record, std::string_view snake, std::string_view camel) {
  return fields::string_or_empty(record, member(record, snake) != nullptr ? snake : camel);
}

}  // namespace

ComponentResult VideoSourceFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // A url that is missing or not a string rejects the record before the world is touched; an empty
  // string passes this check.
  const Json* url = fields::typed(record, "url", &Json::is_string);
  if (url == nullptr) return std::unexpected(ComponentError::parse_error("Missing video url"));
  VideoSource source;
  source.url = url->get<std::string>();
  source.poster_url = either_case(record, "poster_url", "posterUrl");
  source.object_key = fields::string_or_empty(record, "object_key");
  source.poster_object_key = either_case(record, "poster_object_key", "posterObjectKey");
  source.filename = fields::string_or_empty(record, "filename");
  // Without a numeric duration, the value that VideoSource starts with stays.
  if (const Json* duration = fields::typed(record, "duration", &Json::is_number)) {
    source.duration = fields::as_f32(*duration);
  }
  // Both or neither: a lone side would give a card of a shape nobody chose.
  if (const auto size = fields::size_pair(record)) std::tie(source.width, source.height) = *size;
  // The sides are copied out before source is moved into the call below.
  const float w = source.width;
  const float h = source.height;
  return fields::store_element(world, entity, record, std::move(source), w, h, "video source",
                               components::kVideoEntityKind);
}

ComponentResult VideoSourceFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // A record that cannot be read moves nothing.
  if (fields::typed(record, "url", &Json::is_string) == nullptr) {
    return std::unexpected(ComponentError::parse_error("Missing video url"));
  }
  // An error here returns at once, so the stored video source is not replaced when the placement
  // fails.
  VARKEL_TRY(fields::place_standing(world, entity, record));
  return add_to_entity(world, entity, record);
}

// Gives success without regard to whether the entity had a VideoSource.
ComponentResult VideoSourceFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  fields::remove_placed<VideoSource>(world, entity);
  return {};
}

std::optional<Json> VideoSourceFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<VideoSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  // With either component missing there is no record, rather than a partial one.
  if (source == nullptr || transform == nullptr) return std::nullopt;
  // The keys are the snake-case ones that add_to_entity looks for first, and both sides are
  // written because reading takes them as a pair.
  Json out{{"type", components::kVideoSourceType},
           {"url", source->url},
           {"poster_url", source->poster_url},
           {"object_key", source->object_key},
           {"poster_object_key", source->poster_object_key},
           {"filename", source->filename},
           {"duration", from_f32(source->duration)},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)}};
  fields::write_placement(world, entity, *transform, out);
  return out;
}

}  // namespace varkel_plugin_video_element::factory
