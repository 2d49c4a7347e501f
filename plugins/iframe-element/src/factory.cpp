/*
 * Turns "iframe.source" records into the components of a card and back. Reading is lenient: apart
 * from the address, a missing or mistyped field falls back to a default. add_to_entity does the
 * building and leaves an existing transform alone; set_on_entity wraps it, writing a new placement
 * before the call and restoring the stacking after it. to_value writes the source and the
 * placement into one record, with plain rotation and scale left out.
 */
#include <varkel_plugin_iframe_element/factory.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_iframe_element::factory {
namespace {

using components::IframeKind;
using components::IframeSource;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;
using varkel_core::tagged_json::member;

constexpr float kDefaultWidth = 480.0f;
constexpr float kDefaultHeight = 340.0f;

// Empty text counts as blank too. The character is taken as unsigned because std::isspace is
// undefined for negative values, which bytes of UTF-8 text can be.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

// The first name wins whenever present; a present value that is no string reads as empty.
std::string text_of(const Json& record, std::string_view name, std::string_view other = {}) {
  const Json* value = member(record, name);
  if (value == nullptr && !other.empty()) value = member(record, other);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A side: any finite number, at least 1; else the default (an infinite card has no box).
float side_of(const Json& record, std::string_view key, float fallback) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_number()) return fallback;
  const auto side = static_cast<float>(value->get<double>());
  // A side of 0 or -5 becomes 1, so the card's box always has an area.
  return std::isfinite(side) ? std::max(side, 1.0f) : fallback;
}

// Short arrays are allowed: [7] read as a position gives 7 for x and the fallback for y.
float number_at(const Json& array, std::size_t index, float fallback) {
  return index < array.size() && array[index].is_number() ? static_cast<float>(array[index].get<double>()) : fallback;
}

// The kind comes as the text "video" or as an object whose single key is "video"; its value is not
// looked at. Anything else is a site.
IframeKind kind_of(const Json& record) {
  const Json* kind = member(record, "kind");
  if (kind == nullptr) return IframeKind::Site;
  if (kind->is_string()) return kind->get_ref<const std::string&>() == "video" ? IframeKind::Video : IframeKind::Site;
  if (kind->is_object() && kind->size() == 1 && kind->contains("video")) return IframeKind::Video;
  return IframeKind::Site;
}

Transform placement_of(const Json& record) {
  Transform transform;
  // A position array wins over "x" and "y" as a whole, without mixing: {"position": [7], "y": 9}
  // gives (7, 0).
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    transform.position = {number_at(*position, 0, 0.0f), number_at(*position, 1, 0.0f)};
  } else {
    transform.position = {varkel_core::tagged_json::number_or(record, "x", 0.0f),
                          varkel_core::tagged_json::number_or(record, "y", 0.0f)};
  }
  if (const Json* scale = member(record, "scale"); scale != nullptr && scale->is_array()) {
    transform.scale = {number_at(*scale, 0, 1.0f), number_at(*scale, 1, 1.0f)};
  }
  transform.rotation = varkel_core::tagged_json::number_or(record, "rotation", 0.0f);
  return transform;
}

bool placed_by(const Json& record) {
  return member(record, "x") != nullptr || member(record, "y") != nullptr || member(record, "position") != nullptr;
}

// "zIndex" when it is an integer, its low 32 bits as a signed value.
std::optional<std::int32_t> z_of(const Json& record) {
  const Json* z = member(record, "zIndex");
  if (z == nullptr || !z->is_number_integer()) return std::nullopt;
  // Large unsigned numbers are read as such because they may not fit a signed 64-bit value.
  // Cutting to 32 bits wraps: 4294967295 becomes -1.
  const auto bits = z->is_number_unsigned() ? z->get<std::uint64_t>() : static_cast<std::uint64_t>(z->get<std::int64_t>());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

ComponentResult fail(const varkel_core::world::WorldError& error) {
  return std::unexpected(ComponentError::parse_error(
      fmt::format("Failed to insert iframe component: {}", varkel_core::world::to_string(error))));
}

// Turns a failed insert into the factory's own error, so that callers can pass it on with
// VARKEL_TRY.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return fail(inserted.error());
  return {};
}

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace

// Builds or refreshes a card. The address is checked before the world is touched, so a refused
// record leaves the entity as it was. A later failed insert does not take back the components
// already written.
ComponentResult IframeSourceFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  IframeSource source;
  source.url = text_of(record, "url");
  if (blank(source.url)) return std::unexpected(ComponentError::parse_error("Missing iframe url"));
  source.embed_url = text_of(record, "embed_url", "embedUrl");
  // Without an address of its own for embedding, the web view loads the page itself.
  if (source.embed_url.empty()) source.embed_url = source.url;
  source.width = side_of(record, "width", kDefaultWidth);
  source.height = side_of(record, "height", kDefaultHeight);
  source.kind = kind_of(record);
  source.preview_url = text_of(record, "preview_url", "previewUrl");
  source.preview_object_key = text_of(record, "preview_object_key", "previewObjectKey");
  source.favicon_url = text_of(record, "favicon_url", "faviconUrl");
  source.title = text_of(record, "title");
  source.provider = text_of(record, "provider");
  if (world.get<Transform>(entity) == nullptr) VARKEL_TRY(insert_or(world, entity, placement_of(record)));
  // The halves are taken before the source is moved into the world.
  const float half_w = source.width / 2.0f, half_h = source.height / 2.0f;
  VARKEL_TRY(insert_or(world, entity, std::move(source)));
  // The box lies around the origin, so the transform's position is the card's centre: 480 by 340
  // gives (-240, -170) to (240, 170).
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-half_w, -half_h}, {half_w, half_h}}));
  // The stacking is replaced on every call and becomes 1 without "zIndex"; set_on_entity relies on
  // its own copy to undo this.
  VARKEL_TRY(insert_or(world, entity, ZIndex{z_of(record).value_or(1), kNormalLayer}));
  // Only an entity without a parent is marked as an element; a card inside another entity stays
  // unmarked.
  if (world.get<ElementMarker>(entity) == nullptr && world.get<Parent>(entity) == nullptr) {
    world.put(entity, ElementMarker{});
  }
  if (world.get<EntityType>(entity) == nullptr) {
    world.put(entity, EntityType{std::string(components::kEntityKind)});
  }
  return {};
}

// Order matters here: the old stacking is copied before add_to_entity overwrites it, and the
// placement is written first, since add_to_entity keeps any transform it finds.
ComponentResult IframeSourceFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const auto* z = world.get<ZIndex>(entity);
  const std::optional<ZIndex> kept = z != nullptr ? std::optional<ZIndex>(*z) : std::nullopt;
  const Transform* standing = world.get<Transform>(entity);
  // Another user's move or an undone move arrives this way; checked first, as a record
  // without a usable "url" changes nothing.
  if (standing != nullptr && placed_by(record) && !blank(text_of(record, "url"))) {
    // The record replaces the whole placement. to_value leaves out a rotation of 0 and a scale of
    // 1, so their absence here brings those values back.
    Transform placed = placement_of(record);
    // This part of the transform is not in the record. It is carried over so that it is not lost
    // and does not make an equal placement look different.
    placed.remaining = standing->remaining;
    // An equal placement is not written again, so a record that moves nothing leaves the transform
    // untouched.
    if (!(placed == *standing)) VARKEL_TRY(insert_or(world, entity, placed));
  }
  VARKEL_TRY(add_to_entity(world, entity, record));
  // By now add_to_entity has set the stacking to 1. A card that stood at 7 gets 7 back, together
  // with its layer.
  if (member(record, "zIndex") == nullptr && kept) VARKEL_TRY(insert_or(world, entity, *kept));
  return {};
}

// Absent components are passed over, so calling this on a partly built or already cleared entity
// does no harm.
ComponentResult IframeSourceFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<IframeSource>(world, entity);
  remove_if_present<Transform>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  return {};
}

std::optional<Json> IframeSourceFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<IframeSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  // Both parts are needed: a source without a transform has no placement to write.
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kIframeSourceType},
           {"url", source->url},
           {"embed_url", source->embed_url},
           {"preview_url", source->preview_url},
           {"preview_object_key", source->preview_object_key},
           {"favicon_url", source->favicon_url},
           {"title", source->title},
           {"provider", source->provider},
           {"kind", components::to_string(source->kind)},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)}};
  if (!(transform->rotation == 0.0f)) out["rotation"] = from_f32(transform->rotation);
  // The scale is written as a pair as soon as one axis differs from 1, which is the form
  // placement_of reads.
  if (transform->scale.x != 1.0f || transform->scale.y != 1.0f) {
    out["scale"] = Json::array({from_f32(transform->scale.x), from_f32(transform->scale.y)});
  }
  if (const auto* z = world.get<ZIndex>(entity); z != nullptr && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace varkel_plugin_iframe_element::factory
