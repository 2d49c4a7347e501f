#include <varkel_plugin_image_element/factory.hpp>

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_image_element::factory {
namespace {

using components::ImageSource;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;

constexpr float kDefaultSide = 100.0f;

const Json* typed(const Json& record, std::string_view key, bool (Json::*is_type)() const noexcept) {
  const Json* value = member(record, key);
  return value != nullptr && (value->*is_type)() ? value : nullptr;
}

std::string string_or_empty(const Json& record, std::string_view key) {
  const Json* value = typed(record, key, &Json::is_string);
  return value != nullptr ? value->get<std::string>() : std::string();
}

float as_f32(const Json& number) { return static_cast<float>(number.get<double>()); }

float entry_or(const Json& array, std::size_t index, float fallback) {
  return index < array.size() && array[index].is_number() ? as_f32(array[index]) : fallback;
}

// "width" and "height" together, else "size" as an array or an object, else 100 × 100.
std::pair<float, float> size_of(const Json& record) {
  const Json* width = typed(record, "width", &Json::is_number);
  const Json* height = typed(record, "height", &Json::is_number);
  if (width != nullptr && height != nullptr) return {as_f32(*width), as_f32(*height)};
  const Json* size = member(record, "size");
  if (size != nullptr && size->is_array()) return {entry_or(*size, 0, kDefaultSide), entry_or(*size, 1, kDefaultSide)};
  if (size != nullptr && size->is_object()) {
    const Json* w = typed(*size, "width", &Json::is_number);
    const Json* h = typed(*size, "height", &Json::is_number);
    if (w != nullptr && h != nullptr) return {as_f32(*w), as_f32(*h)};
  }
  return {kDefaultSide, kDefaultSide};
}

// The record's placement: "position" as an array wins over "x" and "y".
Transform transform_of(const Json& record) {
  Transform transform;
  if (const Json* position = typed(record, "position", &Json::is_array)) {
    transform.position = {entry_or(*position, 0, 0.0f), entry_or(*position, 1, 0.0f)};
  } else {
    const Json* x = typed(record, "x", &Json::is_number);
    const Json* y = typed(record, "y", &Json::is_number);
    transform.position = {x != nullptr ? as_f32(*x) : 0.0f, y != nullptr ? as_f32(*y) : 0.0f};
  }
  if (const Json* rotation = typed(record, "rotation", &Json::is_number)) transform.rotation = as_f32(*rotation);
  if (const Json* scale = typed(record, "scale", &Json::is_array)) {
    transform.scale = {entry_or(*scale, 0, 1.0f), entry_or(*scale, 1, 1.0f)};
  }
  return transform;
}

// An integral "zIndex" read as a 64-bit integer and kept as its low 32 bits; anything else 0.
std::int32_t z_of(const Json& record) {
  const Json* value = member(record, "zIndex");
  if (value == nullptr || !value->is_number()) return 0;
  std::int64_t whole = 0;
  if (value->is_number_integer()) {
    whole = value->is_number_unsigned() ? static_cast<std::int64_t>(value->get<std::uint64_t>()) : value->get<std::int64_t>();
  } else {
    const double d = value->get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return 0;
    whole = static_cast<std::int64_t>(d);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

template <class T>
ComponentResult insert(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

}  // namespace

ComponentResult ImageSourceFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* url = typed(record, "url", &Json::is_string);
  if (url == nullptr) return std::unexpected(ComponentError::parse_error("Missing image url"));
  ImageSource source;
  source.url = url->get<std::string>();
  source.object_key = string_or_empty(record, "object_key");
  source.filename = string_or_empty(record, "filename");
  std::tie(source.width, source.height) = size_of(record);
  const float w = source.width;
  const float h = source.height;

  if (world.get<Transform>(entity) == nullptr) VARKEL_TRY(insert(world, entity, transform_of(record), "transform"));
  VARKEL_TRY(insert(world, entity, std::move(source), "image source"));
  VARKEL_TRY(insert(world, entity, BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}, "bounds"));
  VARKEL_TRY(insert(world, entity, ZIndex{z_of(record), varkel_core::components::z_index::kNormalLayer}, "zIndex"));
  if (world.get<ElementMarker>(entity) == nullptr && world.get<Parent>(entity) == nullptr) {
    (void)world.insert(entity, ElementMarker{});
  }
  if (world.get<EntityType>(entity) == nullptr) {
    (void)world.insert(entity, EntityType{std::string(components::kImageEntityKind)});
  }
  return {};
}

ComponentResult ImageSourceFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Transform* standing = world.get<Transform>(entity);
  const bool placed_by_record =
      member(record, "position") != nullptr || member(record, "x") != nullptr || member(record, "y") != nullptr;
  if (standing != nullptr && placed_by_record) {
    Transform placed = transform_of(record);
    placed.remaining = standing->remaining;
    if (!(placed == *standing)) VARKEL_TRY(insert(world, entity, placed, "transform"));
  }
  return add_to_entity(world, entity, record);
}

ComponentResult ImageSourceFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  (void)world.remove<ImageSource>(entity);
  (void)world.remove<Transform>(entity);
  (void)world.remove<BoundingBox>(entity);
  (void)world.remove<ZIndex>(entity);
  (void)world.remove<ElementMarker>(entity);
  return {};
}

std::optional<Json> ImageSourceFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<ImageSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kImageSourceType},
           {"url", source->url},
           {"object_key", source->object_key},
           {"filename", source->filename},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)}};
  if (transform->rotation != 0.0f) out["rotation"] = from_f32(transform->rotation);
  if (transform->scale.x != 1.0f || transform->scale.y != 1.0f) {
    out["scale"] = Json::array({from_f32(transform->scale.x), from_f32(transform->scale.y)});
  }
  if (const auto* z = world.get<ZIndex>(entity); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_image_element::factory
